#include "cli/actions.h"

namespace quillfen::cli {

Status RunRepair(ActionContext& ctx) {
  Result<std::vector<std::string>> operands = OperandsOf(ctx, 0, 0);
  if (!operands.ok()) return operands.status();
  Result<DocumentFormat> format = MigrationFormat(ctx.settings);
  if (!format.ok()) return format.status();
  QF_RETURN_IF_ERROR(PrepareToConnect(ctx));
  Runner runner = ctx.NewRunner();
  return runner.Repair();
}

}  // namespace quillfen::cli
