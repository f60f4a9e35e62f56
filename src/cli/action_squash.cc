/*
 * Replaces the migrations up to one named version with a baseline. Operand, format and scratch
 * settings are checked before the scratch server opens, so wrong usage fails without a connection.
 * Squash does the work, and its result supplies the closing message.
 */
#include "cli/actions.h"
#include "scratch/scratch_server.h"
#include "scratch/squash.h"

namespace quillfen::cli {

Status RunSquash(ActionContext& ctx) {
  // Exactly one operand passes, which is what lets upto.front() be read below without a check.
  QF_ASSIGN_OR_RETURN(std::vector<std::string> upto, OperandsOf(ctx, 1, 1));
  QF_ASSIGN_OR_RETURN(DocumentFormat format, MigrationFormat(ctx.settings));
  QF_RETURN_IF_ERROR(CheckScratchSettings(ctx.settings));
  const MigrationFiles files(ctx.settings.config, format);
  const std::string directory = ctx.settings.config.MigrationDirectory;
  QF_ASSIGN_OR_RETURN(std::unique_ptr<ScratchServer> server,
                      OpenScratchServer(ctx));
  QF_ASSIGN_OR_RETURN(SquashResult done,
                      Squash(*server, files, directory, upto.front(),
                             SafetyOf(ctx.settings), ctx.console));
  ctx.console.PrintStatus(
      Label::kSuccess,
      done.baseline + " Baseline written (" +
          (done.neutral ? "neutral records" : "the database's SQL") +
          "): it makes the schema of the " + std::to_string(done.replaced) +
          " migrations it replaces, which were moved to " + done.squashed_to +
          ". Databases that applied them count it as applied.");
  return Status::Ok();
}

}  // namespace quillfen::cli
