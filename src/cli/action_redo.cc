#include "cli/actions.h"
#include "runner/runner.h"

namespace quillfen::cli {

Status RunRedo(ActionContext& ctx) {
  Result<DocumentFormat> format = MigrationFormat(ctx.settings);
  if (!format.ok()) return format.status();
  // One runner, so both passes share one connection and one run lock.
  const ConnectOptions connect = PrepareToConnect(ctx);
  Runner runner(TakeConnectionConfig(ctx), ctx.settings.db_type, *format,
                ctx.catalogue, ctx.console, SafetyOf(ctx.settings), connect);
  QF_RETURN_IF_ERROR(runner.migrateUpDown(Direction::kDown, ctx.lAction,
                                          ctx.settings.argArray));
  return runner.migrateUpDown(Direction::kUp, ctx.lAction,
                              ctx.settings.argArray);
}

}  // namespace quillfen::cli
