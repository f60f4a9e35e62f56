// The status action: every migration file in version order, then the
// recorded versions whose file is missing, read-only. When the history
// table does not exist it says so first and counts every file as pending.
#include "runner/runner.h"
#include "runner/status_listing.h"
#include "session/selection.h"

namespace quillfen {

Result<StatusReport> Runner::ReadStatus() {
  QF_RETURN_IF_ERROR(CheckSettings());
  Result<FileInventory> inventory = DirectoryInventory();
  if (!inventory.ok()) return inventory.status();
  std::vector<MigrationFileEntry> files;
  for (std::size_t i = 0; i < inventory->size(); ++i) {
    InventoryEntry e = inventory->entry(i);
    files.push_back(
        {std::move(e.version), std::move(e.path), std::move(e.checksum)});
  }
  Result<std::map<std::string, SquashRecord>> squashes =
      ReadSquashRecords(config_.MigrationDirectory);
  if (!squashes.ok()) return squashes.status();
  std::map<std::string, std::string> squashed;
  for (const auto& [baseline, record] : *squashes) {
    const std::string dir =
        SquashDirectory(config_.MigrationDirectory, baseline);
    for (const std::string& v : record.versions) {
      squashed[v] =
          dir + files_.PathOf(v).substr(config_.MigrationDirectory.size());
    }
  }
  std::unique_ptr<MigInterface> db =
      NewDialect(options_.db_type, catalogue_, console_);
  console_.Flush();  // connecting may take a while
  const Status opened = db->InitReadOnly(ConnectionConfig(options_), password_,
                                         ConnectOptions{options_.wait_timeout});
  password_ = Secret();
  QF_RETURN_IF_ERROR(opened);
  StatusReport report{
      options_.db_type, config_.MigrationTableName, false, false, {}};
  Result<bool> exists = db->HistoryTableExists();
  if (!exists.ok()) return exists.status();
  report.history_table_exists = *exists;
  std::vector<std::string> recorded;
  std::map<std::string, std::string> checksums;
  if (*exists) {
    Result<std::vector<std::string>> versions = db->RecordedVersions();
    if (!versions.ok()) return versions.status();
    recorded = std::move(versions).value();
    Result<bool> with_checksums = db->ChecksumTableExists();
    if (!with_checksums.ok()) return with_checksums.status();
    report.checksum_table_exists = *with_checksums;
    if (*with_checksums) {
      Result<std::map<std::string, std::string>> rows = db->RecordedChecksums();
      if (!rows.ok()) return rows.status();
      checksums = std::move(rows).value();
      CountBaselinesAsReplaced(*squashes, checksums);
    }
  }
  report.states =
      MigrationStates(std::move(files), recorded, checksums, squashed);
  return report;
}

Status Runner::migrationStatus(bool exit_code) {
  Result<StatusReport> report = ReadStatus();
  if (!report.ok()) return report.status();
  if (!report->history_table_exists) {
    console_.PrintStatus(Label::kInfo,
                         "The history table " + report->history_table +
                             " does not exist yet, so no migration is "
                             "applied (\"quillfen create\" creates it).");
  }
  const std::vector<MigrationState>& states = report->states;
  if (states.empty()) console_.Print("No migration files present.");
  for (const std::string& line : StatusLines(states)) console_.Print(line);
  console_.PrintStatus(Label::kInfo, StatusSummary(states));
  return exit_code ? StatusExit(states) : Status::Ok();
}

}  // namespace quillfen
