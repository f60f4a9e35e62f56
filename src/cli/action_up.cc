#include "cli/actions.h"
#include "runner/runner.h"

namespace quillfen::cli {

Status RunUp(ActionContext& ctx) {
  Runner runner(TakeConnectionConfig(ctx), ctx.catalogue, ctx.console,
                SafetyOf(ctx.settings));
  return runner.migrateUpDown("up", ctx.lAction, ctx.settings.argArray);
}

}  // namespace quillfen::cli
