/*
 * Compares the database's schema with the one its applied migrations make when replayed on a
 * scratch database. The scratch server is opened first, since the target is either the session it
 * already holds or, without one, a file opened read-only here. Drift then does the replay and
 * comparison, and its report goes out as text through Report or as one JSON document. Both forms
 * end in a kDrift status when there are differences, so the outcome does not depend on the output
 * format.
 */
#include "cli/actions.h"
#include "schema/schema_diff.h"
#include "scratch/drift.h"
#include "scratch/scratch_server.h"
#include "scratch/target_schema.h"
#include "session/selection.h"

namespace quillfen::cli {
namespace {

std::string Migrations(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " migration" : " migrations");
}

// The lines around the listing, and the outcome.
Status Report(const DriftReport& report, Console& console) {
  // Pending and missing migrations are told as information only: neither changes the status, which
  // depends on the differences alone.
  if (!report.pending.empty()) {
    console.PrintStatus(
        Label::kInfo,
        Migrations(report.pending.size()) +
            " that the database has not applied " +
            (report.pending.size() == 1 ? "is" : "are") +
            " left out of the comparison (\"quillfen status\" lists them).");
  }
  if (!report.missing_files.empty()) {
    // Joined with ", " before each version but the first: 3 and 7 give "3, 7".
    std::string versions;
    for (const std::string& v : report.missing_files) {
      versions += (versions.empty() ? "" : ", ") + v;
    }
    console.PrintStatus(Label::kInfo,
                        "Recorded versions without a migration file, whose "
                        "schema is not expected: " +
                            versions + ".");
  }
  // Shared by both outcomes below. One replayed migration gives "the one its 1 migration makes",
  // three give "the one its 3 migrations make".
  const std::string made = "the one its " + Migrations(report.replayed.size()) +
                           (report.replayed.size() == 1 ? " makes" : " make");
  if (report.differences.empty()) {
    console.PrintStatus(Label::kInfo,
                        "No drift: the database's schema is " + made + " (" +
                            SchemaSummary(report.expected) + ").");
    return Status::Ok();
  }
  console.Write(DifferenceLines(report.differences, "expected", "found", ""));
  const std::size_t n = report.differences.size();
  return Status(ErrorKind::kDrift,
                "Drift: " + std::to_string(n) +
                    (n == 1 ? " difference" : " differences") +
                    " between the database's schema and " + made +
                    ".\n(expected: what the migrations make on a scratch "
                    "database; found: what the database has.)");
}

}  // namespace

Status RunDrift(ActionContext& ctx) {
  const std::vector<std::string>& args = ctx.settings.argArray;
  // args[0] is the command's own word, so --json can only be the second one; a different second
  // word or a third is refused before any connection work.
  const bool json = args.size() == 2 && args[1] == "--json";
  if (args.size() > 2 || (args.size() == 2 && !json)) {
    return Status::Usage("drift takes no word but --json.");
  }
  QF_ASSIGN_OR_RETURN(DocumentFormat format, MigrationFormat(ctx.settings));
  QF_RETURN_IF_ERROR(CheckConnectionSettings(ctx.settings));
  // Run has reserved standard output for the document already.
  if (json) ctx.done_line = false;
  QF_RETURN_IF_ERROR(PrepareToConnect(ctx));
  const Config config = ConnectionConfig(ctx.settings);
  const ConnectOptions connect{ctx.settings.wait_timeout};
  const DbType db_type = ctx.settings.db_type;
  QF_ASSIGN_OR_RETURN(
      std::unique_ptr<ScratchServer> server,
      ScratchServer::Open(db_type, config, std::move(ctx.password),
                          ctx.catalogue, ctx.console, connect));
  // SQLite's scratch database is in memory; the target file (which takes
  // no password) is only read.
  std::unique_ptr<MigInterface> file_target;
  // A borrowed pointer, owned by server or by file_target; both are declared in this scope so that
  // they outlive the Drift call. The password was moved into Open above, so ctx.password must not
  // be read from here on.
  MigInterface* target = server->host();
  if (target == nullptr) {
    file_target = NewDialect(db_type, ctx.catalogue, ctx.console);
    QF_RETURN_IF_ERROR(file_target->InitReadOnly(config, Secret(), connect));
    target = file_target.get();
  }
  if (!json) {
    ctx.console.PrintStatus(Label::kInfo,
                            "Replaying the migrations the database has "
                            "applied on a scratch database...");
    // Flushed so that the notice is seen before the replay, not after it.
    ctx.console.Flush();
  }
  const MigrationFiles files(ctx.settings.config, format);
  QF_ASSIGN_OR_RETURN(
      DriftReport report,
      Drift(*server, *target, db_type, files,
            ctx.settings.config.MigrationDirectory, SafetyOf(ctx.settings)));
  // Set ahead of the output branches, so the count is recorded for text and JSON alike, zero
  // included.
  if (ctx.counts != nullptr) {
    ctx.counts->Set("differences",
                    static_cast<long long>(report.differences.size()));
  }
  if (!json) return Report(report, ctx.console);
  ctx.console.Write(DriftJson(report));
  if (report.differences.empty()) return Status::Ok();
  const std::size_t n = report.differences.size();
  // Shorter than the text form's message, because the differences are already in the JSON written
  // above.
  return Status(ErrorKind::kDrift,
                "Drift: " + std::to_string(n) +
                    (n == 1 ? " difference." : " differences."));
}

}  // namespace quillfen::cli
