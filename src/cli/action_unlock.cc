#include "cli/actions.h"

namespace quillfen::cli {

Status RunUnlock(ActionContext& ctx) {
  QF_ASSIGN_OR_RETURN(std::vector<std::string> operands, OperandsOf(ctx, 0, 0));
  QF_RETURN_IF_ERROR(PrepareToConnect(ctx));
  // No migration file is read: any form will do.
  Runner runner = ctx.NewRunner();
  return runner.Unlock();
}

}  // namespace quillfen::cli
