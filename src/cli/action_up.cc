#include "cli/actions.h"
#include "runner/runner.h"

namespace quillfen::cli {

Status RunUp(ActionContext& ctx) {
  Result<DocumentFormat> format = MigrationFormat(ctx.settings);
  if (!format.ok()) return format.status();
  Result<PassShape> shape = ShapeOf(ctx.settings);
  if (!shape.ok()) return shape.status();
  const ConnectOptions connect = PrepareToConnect(ctx);
  Runner runner(TakeConnectionConfig(ctx), ctx.settings.db_type, *format,
                ctx.catalogue, ctx.console, SafetyOf(ctx.settings), connect,
                *shape, ChecksOf(ctx.settings));
  return AfterPasses(ctx, runner,
                     runner.Finish(runner.migrateUpDown(
                         Direction::kUp, ctx.lAction, ctx.settings.argArray)));
}

}  // namespace quillfen::cli
