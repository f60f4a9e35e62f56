#include "cli/actions.h"

namespace quillfen::cli {

Status RunUnlock(ActionContext& ctx) {
  Result<std::vector<std::string>> operands = OperandsOf(ctx, 0, 0);
  if (!operands.ok()) return operands.status();
  QF_RETURN_IF_ERROR(PrepareToConnect(ctx));
  // No migration file is read: any form will do.
  Runner runner = ctx.NewRunner();
  return runner.Unlock();
}

}  // namespace quillfen::cli
