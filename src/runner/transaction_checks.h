// What a pass in one transaction (-rehearse, -singleTransaction) checks of
// its migrations before it runs any.
#ifndef QUILLFEN_RUNNER_TRANSACTION_CHECKS_H_
#define QUILLFEN_RUNNER_TRANSACTION_CHECKS_H_

#include <vector>

#include "common/status.h"
#include "runner/planned_sections.h"
#include "sql/sql_writer.h"

namespace quillfen {

// kRefused naming the first of `sections` that runs without a transaction
// (RunsWithoutTransaction: "transaction": false, or statements such as
// PostgreSQL's concurrent index builds), which the pass's one transaction
// cannot hold: a rehearsal (`rehearsal`) or a single transaction would
// either fail on it or run it inside, where it was written not to run.
Status RefuseOutsideTransaction(const std::vector<PlannedSection>& sections,
                                const SqlWriter& writer, bool rehearsal);

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_TRANSACTION_CHECKS_H_
