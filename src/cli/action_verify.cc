/*
 * Tests on a scratch database that migrations can be reversed and run again. RunVerify lists the
 * up files, narrows them to the versions named, loads them and opens the scratch server. Verify
 * then calls back with the findings of a file, which are printed at once through FindingText. The
 * report it returns decides the final status: OK without findings, kDrift with them.
 */
#include <set>

#include "cli/actions.h"
#include "platform/secrets.h"
#include "schema/schema_diff.h"
#include "scratch/replay.h"
#include "scratch/scratch_server.h"
#include "scratch/verify.h"

namespace quillfen::cli {
namespace {

// What a finding says, under the migration's path.
std::string FindingText(const VerifyFinding& f) {
  using Kind = VerifyFinding::Kind;
  // The failing kinds carry an error text, the differing kinds a list of schema differences; each
  // case reads the field that belongs to its kind.
  switch (f.kind) {
    case Kind::kDownFails:
      return f.path + ": its down fails: " + f.error + "\n";
    case Kind::kDownDiffers:
      return f.path + ": its down does not restore the schema:\n" +
             DifferenceLines(f.differences, "before the up", "after the down",
                             "  ");
    case Kind::kReplayFails:
      return f.path +
             ": its up fails when run again after its down: " + f.error + "\n";
    case Kind::kReplayDiffers:
      return f.path +
             ": its up, run again after its down, makes another schema:\n" +
             DifferenceLines(f.differences, "first up", "second up", "  ");
  }
  // Reached just for a value outside the enumerators above; it prints nothing.
  return "";
}

}  // namespace

Status RunVerify(ActionContext& ctx) {
  QF_ASSIGN_OR_RETURN(DocumentFormat format, MigrationFormat(ctx.settings));
  QF_RETURN_IF_ERROR(CheckScratchSettings(ctx.settings));
  const MigrationFiles files(ctx.settings.config, format);
  QF_ASSIGN_OR_RETURN(std::vector<std::string> listed,
                      files.migrationFiles(Direction::kUp));
  // An empty directory counts as success, and no scratch server is opened for it.
  if (listed.empty()) {
    ctx.console.Print("No migration files present.");
    return Status::Ok();
  }
  const std::vector<std::string>& args = ctx.settings.argArray;
  // Stays empty when no version is named, which stands for all of them. Being a set, it holds a
  // file named twice once.
  std::set<std::string> selected;
  if (args.size() > 1) {
    QF_ASSIGN_OR_RETURN(
        std::vector<std::string> named,
        files.checkMigrationFilesExists(
            std::vector<std::string>(args.begin() + 1, args.end())));
    selected.insert(named.begin(), named.end());
  }
  // Loads every listed file, not just the selected ones, and does so before the server opens, so a
  // file that fails to load ends the action without a connection.
  QF_ASSIGN_OR_RETURN(std::vector<ReplayFile> loaded,
                      LoadReplayFiles(files, listed));
  QF_ASSIGN_OR_RETURN(std::unique_ptr<ScratchServer> server,
                      OpenScratchServer(ctx));
  // With 10 files listed, naming two gives 2 and naming none gives 10.
  const std::size_t count = selected.empty() ? listed.size() : selected.size();
  ctx.console.PrintStatus(Label::kInfo,
                          "Verifying " + std::to_string(count) +
                              (count == 1 ? " migration" : " migrations") +
                              " on a scratch database: up, down, up again...");
  // Shows the line before the long work starts rather than after it.
  ctx.console.Flush();
  Console& console = ctx.console;
  QF_ASSIGN_OR_RETURN(
      VerifyReport report,
      Verify(*server, loaded, selected, SafetyOf(ctx.settings),
             [&console](const ReplayFile& file,
                        const std::vector<VerifyFinding>& findings) {
               if (findings.empty()) {
                 console.PrintStatus(Label::kSuccess,
                                     file.path +
                                         " Verified: its down restores the "
                                         "schema and its up replays.");
               }
               for (const VerifyFinding& f : findings)
                 console.Write(FindingText(f));
               // Flushed per call, so progress appears while later migrations are still running.
               console.Flush();
             }));
  // Collects paths, not findings: a migration whose down differs and whose replay fails has two
  // findings but counts as one.
  std::set<std::string> failing;
  for (const VerifyFinding& f : report.findings) failing.insert(f.path);
  if (failing.empty()) {
    console.PrintStatus(Label::kInfo,
                        "Every verified migration reverses cleanly.");
    return Status::Ok();
  }
  return Status(ErrorKind::kDrift,
                std::to_string(failing.size()) + " of " +
                    std::to_string(report.verified) +
                    " verified migrations do not reverse cleanly: a down that "
                    "does not restore the schema before its up, or an up that "
                    "does not run again after its down.");
}

}  // namespace quillfen::cli
