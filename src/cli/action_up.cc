/*
 * Checks the migration file format before the password is taken over, then returns the status of
 * one upward pass.
 */
#include "cli/actions.h"
#include "runner/runner.h"

namespace quillfen::cli {

Status RunUp(ActionContext& ctx) {
  QF_RETURN_IF_ERROR(CheckMigrationFormat(ctx.settings));
  Runner runner(TakeConnectionConfig(ctx), ctx.catalogue, ctx.console,
                SafetyOf(ctx.settings));
  return runner.migrateUpDown("up", ctx.lAction, ctx.settings.argArray);
}

}  // namespace quillfen::cli
