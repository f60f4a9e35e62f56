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

RunSafety SafetyOf(const Settings& settings) {
  return RunSafety{settings.lock_timeout, !settings.no_transaction};
}

Config TakeConnectionConfig(ActionContext& ctx) {
  Config config = ctx.settings.config;
  WipeSecret(ctx.password);
  return config;
}

}  // namespace quillfen::cli
