#include "cli/actions.h"
#include "runner/runner.h"

namespace quillfen::cli {

Status RunRedo(ActionContext& ctx) {
  QF_RETURN_IF_ERROR(CheckMigrationFormat(ctx.settings));
  // One runner, so both passes share one connection and one run lock.
  Runner runner(TakeConnectionConfig(ctx), ctx.catalogue, ctx.console,
                SafetyOf(ctx.settings));
  QF_RETURN_IF_ERROR(
      runner.migrateUpDown("down", ctx.lAction, ctx.settings.argArray));
  return runner.migrateUpDown("up", ctx.lAction, ctx.settings.argArray);
}

}  // namespace quillfen::cli
