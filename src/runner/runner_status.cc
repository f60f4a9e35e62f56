// The status action: every migration file in version order, then the
// recorded versions whose file is missing, read-only. When the history
// table does not exist it says so first and counts every file as pending.
#include "runner/runner.h"
#include "runner/status_listing.h"
#include "session/selection.h"

namespace quillfen {

// Builds the status listing from two sources: the migration files in the directory and the
// versions and checksums recorded in the database, read over a read-only connection. ReadStatus
// gathers both and has MigrationStates combine them; migrationStatus calls it, hands out a copy on
// request, prints the result and picks the exit status. Settings, files and squash records are
// read before connecting, so a failure in any of them ends the action without a connection.
Result<StatusReport> Runner::ReadStatus() {
  QF_RETURN_IF_ERROR(CheckSettings());
  QF_ASSIGN_OR_RETURN(FileInventory inventory, DirectoryInventory());
  std::vector<MigrationFileEntry> files;
  for (std::size_t i = 0; i < inventory.size(); ++i) {
    InventoryEntry e = inventory.entry(i);
    files.push_back(
        {std::move(e.version), std::move(e.path), std::move(e.checksum)});
  }
  QF_ASSIGN_OR_RETURN(auto squashes,
                      ReadSquashRecords(config_.MigrationDirectory));
  std::map<std::string, std::string> squashed;
  for (const auto& [baseline, record] : squashes) {
    const std::string dir =
        SquashDirectory(config_.MigrationDirectory, baseline);
    for (const std::string& v : record.versions) {
      // The file's path is rebased into the squash directory by cutting the migration directory
      // off its front: with "m/" as that directory, "m/1.json.qlfen" becomes dir + "1.json.qlfen".
      // This relies on PathOf returning paths that begin with MigrationDirectory exactly as
      // configured.
      squashed[v] =
          dir + files_.PathOf(v).substr(config_.MigrationDirectory.size());
    }
  }
  std::unique_ptr<MigInterface> db =
      NewDialect(options_.db_type, catalogue_, console_);
  console_.Flush();  // connecting may take a while
  const Status opened = db->InitReadOnly(ConnectionConfig(options_), password_,
                                         ConnectOptions{options_.wait_timeout});
  // Overwritten before the result is checked, so a failed connection drops the password too. A
  // second read on the same Runner would have no password to connect with.
  password_ = Secret();
  QF_RETURN_IF_ERROR(opened);
  StatusReport report{
      options_.db_type, config_.MigrationTableName, false, false, {}};
  QF_ASSIGN_OR_RETURN(bool exists, db->HistoryTableExists());
  report.history_table_exists = exists;
  std::vector<std::string> recorded;
  std::map<std::string, std::string> checksums;
  if (exists) {
    QF_ASSIGN_OR_RETURN(recorded, db->RecordedVersions());
    QF_ASSIGN_OR_RETURN(bool with_checksums, db->ChecksumTableExists());
    report.checksum_table_exists = with_checksums;
    if (with_checksums) {
      QF_ASSIGN_OR_RETURN(checksums, db->RecordedChecksums());
      CountBaselinesAsReplaced(squashes, checksums);
    }
  }
  report.states =
      MigrationStates(std::move(files), recorded, checksums, squashed);
  return report;
}

Status Runner::migrationStatus(bool exit_code, StatusReport* read) {
  QF_ASSIGN_OR_RETURN(StatusReport report, ReadStatus());
  // Copied out before anything is printed, so the caller has the report even when StatusExit then
  // returns an error.
  if (read != nullptr) *read = report;
  if (!report.history_table_exists) {
    console_.PrintStatus(Label::kInfo,
                         "The history table " + report.history_table +
                             " does not exist yet, so no migration is "
                             "applied (\"quillfen create\" creates it).");
  }
  const std::vector<MigrationState>& states = report.states;
  if (states.empty()) console_.Print("No migration files present.");
  for (const std::string& line : StatusLines(states)) console_.Print(line);
  console_.PrintStatus(Label::kInfo, StatusSummary(states));
  return exit_code ? StatusExit(states) : Status::Ok();
}

}  // namespace quillfen
