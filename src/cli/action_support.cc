#include "cli/actions.h"
#include "platform/secrets.h"

namespace quillfen::cli {

Result<DocumentFormat> MigrationFormat(const Settings& settings) {
  if (settings.migration_format) return *settings.migration_format;
  return Status(ErrorKind::kSettings,
                "unknown migration file format \"" +
                    settings.config.MigrationOutputFormat +
                    "\" (use json or xml)");
}

ConnectOptions PrepareToConnect(ActionContext& ctx) {
  if (!ctx.settings.target_note.empty()) {
    ctx.console.PrintStatus(Label::kInfo, ctx.settings.target_note);
  }
  return ConnectOptions{ctx.settings.wait_timeout};
}

RunSafety SafetyOf(const Settings& settings) {
  return RunSafety{settings.lock_timeout, !settings.no_transaction};
}

Config TakeConnectionConfig(ActionContext& ctx) {
  Config config = ctx.settings.config;
  WipeSecret(ctx.password);
  return config;
}

}  // namespace quillfen::cli
