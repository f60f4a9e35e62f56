#include "cli/actions.h"
#include "runner/runner.h"

namespace quillfen::cli {

Status RunStatus(ActionContext& ctx) {
  const std::vector<std::string>& args = ctx.settings.argArray;
  const bool exit_code = args.size() == 2 && args[1] == "--exit-code";
  if (args.size() > 1 && !exit_code) {
    return Status::Usage("status takes no word but --exit-code.");
  }
  Result<DocumentFormat> format = MigrationFormat(ctx.settings);
  if (!format.ok()) return format.status();
  const ConnectOptions connect = PrepareToConnect(ctx);
  Runner runner(TakeConnectionConfig(ctx), ctx.settings.db_type, *format,
                ctx.catalogue, ctx.console, RunSafety{}, connect);
  return runner.migrationStatus(exit_code);
}

}  // namespace quillfen::cli
