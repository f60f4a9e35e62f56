#include <limits>

#include "cli/actions.h"

namespace quillfen::cli {

Status RunUnmark(ActionContext& ctx) {
  Result<std::vector<std::string>> versions =
      OperandsOf(ctx, 1, std::numeric_limits<size_t>::max());
  if (!versions.ok()) return versions.status();
  Result<DocumentFormat> format = MigrationFormat(ctx.settings);
  if (!format.ok()) return format.status();
  Result<ConnectOptions> connect = PrepareToConnect(ctx);
  if (!connect.ok()) return connect.status();
  Runner runner = MendingRunner(ctx, *format, *connect);
  return runner.Unmark(*versions);
}

}  // namespace quillfen::cli
