/*
 * Checks that no operand follows, then the migration format and connection settings, before
 * handing the repair to a runner.
 */
#include "cli/actions.h"

namespace quillfen::cli {

Status RunRepair(ActionContext& ctx) {
  QF_ASSIGN_OR_RETURN(std::vector<std::string> operands, OperandsOf(ctx, 0, 0));
  QF_RETURN_IF_ERROR(MigrationFormat(ctx.settings).status());
  QF_RETURN_IF_ERROR(PrepareToConnect(ctx));
  Runner runner = ctx.NewRunner();
  return runner.Repair();
}

}  // namespace quillfen::cli
