#include "cli/actions.h"
#include "scratch/scratch_server.h"
#include "scratch/squash.h"

namespace quillfen::cli {

Status RunSquash(ActionContext& ctx) {
  Result<std::vector<std::string>> upto = OperandsOf(ctx, 1, 1);
  if (!upto.ok()) return upto.status();
  Result<DocumentFormat> format = MigrationFormat(ctx.settings);
  if (!format.ok()) return format.status();
  QF_RETURN_IF_ERROR(CheckScratchSettings(ctx.settings));
  const MigrationFiles files(ctx.settings.config, *format);
  const std::string directory = ctx.settings.config.MigrationDirectory;
  Result<std::unique_ptr<ScratchServer>> server = OpenScratchServer(ctx);
  if (!server.ok()) return server.status();
  Result<SquashResult> done = Squash(**server, files, directory, upto->front(),
                                     SafetyOf(ctx.settings), ctx.console);
  if (!done.ok()) return done.status();
  ctx.console.PrintStatus(
      Label::kSuccess,
      done->baseline + " Baseline written (" +
          (done->neutral ? "neutral records" : "the database's SQL") +
          "): it makes the schema of the " + std::to_string(done->replaced) +
          " migrations it replaces, which were moved to " + done->squashed_to +
          ". Databases that applied them count it as applied.");
  return Status::Ok();
}

}  // namespace quillfen::cli
