// What -trace asks of the run it is given to.
#ifndef QUILLFEN_CLI_LINT_SETTINGS_H_
#define QUILLFEN_CLI_LINT_SETTINGS_H_

#include "common/run_options.h"
#include "common/status.h"

namespace quillfen::cli {

// For up, down and redo: fails (kUsage, saying why) for -trace without
// -rehearse, or on a database other than PostgreSQL.
Status CheckTrace(const RunOptions& s);

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_LINT_SETTINGS_H_
