#include "cli/actions.h"
#include "dialect/mig_interface.h"

namespace quillfen::cli {

Status RunWait(ActionContext& ctx) {
  Result<ConnectOptions> connect = PrepareToConnect(ctx);
  if (!connect.ok()) return connect.status();
  return WaitForDatabase(ctx.settings.db_type, TakeConnectionConfig(ctx),
                         ctx.catalogue, ctx.console, *connect);
}

}  // namespace quillfen::cli
