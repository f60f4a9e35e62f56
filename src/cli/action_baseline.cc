/*
 * Passes the single version operand to a runner's Baseline, once the migration format and the
 * connection preparation have both succeeded.
 */
#include "cli/actions.h"

namespace quillfen::cli {

Status RunBaseline(ActionContext& ctx) {
  QF_ASSIGN_OR_RETURN(std::vector<std::string> version, OperandsOf(ctx, 1, 1));
  QF_RETURN_IF_ERROR(MigrationFormat(ctx.settings).status());
  QF_RETURN_IF_ERROR(PrepareToConnect(ctx));
  Runner runner = ctx.NewRunner();
  return runner.Baseline(version.front());
}

}  // namespace quillfen::cli
