#include "cli/actions.h"
#include "platform/secrets.h"

namespace quillfen::cli {

Status CheckMigrationFormat(const Settings& settings) {
  const std::string& format = settings.config.MigrationOutputFormat;
  if (format == "json" || format == "xml") return Status::Ok();
  return Status::Runtime("unknown migration file format \"" + format +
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
