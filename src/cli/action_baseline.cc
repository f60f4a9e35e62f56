#include "cli/actions.h"

namespace quillfen::cli {

Status RunBaseline(ActionContext& ctx) {
  Result<std::vector<std::string>> version = OperandsOf(ctx, 1, 1);
  if (!version.ok()) return version.status();
  Result<DocumentFormat> format = MigrationFormat(ctx.settings);
  if (!format.ok()) return format.status();
  Result<ConnectOptions> connect = PrepareToConnect(ctx);
  if (!connect.ok()) return connect.status();
  Runner runner = MendingRunner(ctx, *format, *connect);
  return runner.Baseline(version->front());
}

}  // namespace quillfen::cli
