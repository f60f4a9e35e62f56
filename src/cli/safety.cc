/*
 * Hands actions their run options and a connection Config, copied out before the context's
 * password is wiped.
 */
#include "cli/actions.h"
#include "platform/secrets.h"

namespace quillfen::cli {

RunSafety SafetyOf(const Settings& settings) {
  return RunSafety{settings.lock_timeout, !settings.no_transaction};
}

Config TakeConnectionConfig(ActionContext& ctx) {
  Config config = ctx.settings.config;
  WipeSecret(ctx.password);
  return config;
}

}  // namespace quillfen::cli
