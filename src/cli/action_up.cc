#include "cli/actions.h"
#include "cli/lint_settings.h"
#include "cli/review.h"
#include "runner/runner.h"

namespace quillfen::cli {

Status RunUp(ActionContext& ctx) {
  Result<DocumentFormat> format = MigrationFormat(ctx.settings);
  if (!format.ok()) return format.status();
  Result<PassShape> shape = ShapeOf(ctx.settings);
  if (!shape.ok()) return shape.status();
  QF_RETURN_IF_ERROR(CheckTrace(ctx.settings));
  Result<ConnectOptions> connect = PrepareToConnect(ctx);
  if (!connect.ok()) return connect.status();
  Runner runner(TakeConnectionConfig(ctx), ctx.settings.db_type, *format,
                ctx.catalogue, ctx.console, SafetyOf(ctx.settings), *connect,
                *shape, ChecksOf(ctx.settings), OptionsOf(ctx.settings));
  PrepareReview(ctx, runner);
  Status passes =
      runner.migrateUpDown(Direction::kUp, ctx.lAction, ctx.settings.argArray);
  Status done = AfterPasses(
      ctx, runner, FinishReview(ctx, runner, runner.Finish(std::move(passes))));
  CountMigrations(ctx, *shape, runner, Direction::kUp, runner.migrations_run());
  return done;
}

}  // namespace quillfen::cli
