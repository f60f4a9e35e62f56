#include "cli/actions.h"

namespace quillfen::cli {

Status RunUnlock(ActionContext& ctx) {
  Result<std::vector<std::string>> operands = OperandsOf(ctx, 0, 0);
  if (!operands.ok()) return operands.status();
  Result<ConnectOptions> connect = PrepareToConnect(ctx);
  if (!connect.ok()) return connect.status();
  // No migration file is read: any form will do.
  Runner runner = MendingRunner(
      ctx, ctx.settings.migration_format.value_or(DocumentFormat::kJson),
      *connect);
  return runner.Unlock();
}

}  // namespace quillfen::cli
