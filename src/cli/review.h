// What up, down and redo do for reviewing a run: lint the migrations about
// to run (-lint) and write a rehearsal's trace (-trace=FILE).
#ifndef QUILLFEN_CLI_REVIEW_H_
#define QUILLFEN_CLI_REVIEW_H_

#include "cli/actions.h"
#include "common/status.h"
#include "runner/runner.h"

namespace quillfen::cli {

// With -lint=warn or error, sets the
// runner's preflight: the sections about to run are linted on the run's
// session (LintTargets; no MySQL probe in a dry run), the probes shown as
// [INFO] lines, each finding as a line, then the [INFO] summary; with
// error, an error keeps the run from starting (kLint, exit 5).
void PrepareReview(ActionContext& ctx, Runner& runner);

// After the run (`passes`, what Runner::Finish returned): with -trace,
// writes the runner's trace (TraceJson) to the file, atomically, when the
// rehearsal ran or traced anything. A failed write is the error, or is
// added to the run's.
Status FinishReview(const ActionContext& ctx, const Runner& runner,
                    Status passes);

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_REVIEW_H_
