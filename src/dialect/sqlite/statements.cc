#include "dialect/sql_text.h"
#include "dialect/sqlite/dialect.h"

namespace quillfen {

std::string SQLiteStruct::LockDescription() const {
  return "the write lock of the SQLite database " + settings().DbName;
}

std::string SQLiteStruct::LockFilePath(const std::string& db) {
  return db + "-quillfen-lock";
}

std::string SQLiteStruct::RunLockDescription() const {
  return "the run lock of the SQLite database " + settings().DbName +
         " (lock file " + LockFilePath(settings().DbName) + ")";
}

Result<bool> SQLiteStruct::TryRunLock() {
  return run_lock_.TryLock(LockFilePath(settings().DbName));
}

void SQLiteStruct::ReleaseRunLock() { run_lock_.Release(); }

Result<std::vector<std::string>> SQLiteStruct::RecordedVersions() {
  history_version_.reset();
  if (connection() == nullptr) return SqlDialect::RecordedVersions();
  // Noted before the history is read: a commit landing in between then
  // counts as a change, never the other way round.
  std::optional<std::uint32_t> version = connection()->FileDataVersion();
  Result<std::vector<std::string>> rows = SqlDialect::RecordedVersions();
  if (rows.ok()) history_version_ = version;
  return rows;
}

Result<bool> SQLiteStruct::HistoryChangedSinceRead() {
  if (!history_version_) return true;
  if (connection()->FileDataVersion() == history_version_) return false;
  // Once another connection has committed, the history read stays out of
  // date for the rest of the run.
  history_version_.reset();
  return true;
}

void SQLiteStruct::MigrationCommitted() {
  // The file changed by this connection's own commit, made under the write
  // lock: what the run knows of the history still holds.
  if (history_version_) history_version_ = connection()->FileDataVersion();
}

Result<bool> SQLiteStruct::HistoryTableExists() {
  if (connection() == nullptr) return NotConnected();
  Result<std::optional<std::string>> name = connection()->QueryValue(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name = " +
      sql::Literal(historyTable(), /*backslash_escapes=*/false) +
      " COLLATE NOCASE");
  if (!name.ok()) return name.status();
  return name->has_value();
}

std::string SQLiteStruct::dropIndex(
    const std::string& /*tableName*/, const std::string& /*indexType*/,
    const std::vector<std::string>& field) const {
  return "DROP INDEX " + indexName(field);
}

std::string SQLiteStruct::renameTable(const std::string& oldTableName,
                                      const std::string& newTableName) const {
  return "ALTER TABLE " + oldTableName + " RENAME TO " + newTableName;
}

std::vector<std::string> SQLiteStruct::addColumns(
    const std::string& tableName, const std::vector<ColumnDef>& columns) const {
  std::vector<std::string> statements;
  for (const ColumnDef& c : columns) {
    statements.push_back(addColumn(tableName, c.column, c.dataType));
  }
  return statements;
}

std::vector<std::string> SQLiteStruct::dropColumns(
    const std::string& tableName,
    const std::vector<std::string>& columns) const {
  std::vector<std::string> statements;
  for (const std::string& c : columns) {
    statements.push_back(dropColumn(tableName, c));
  }
  return statements;
}

}  // namespace quillfen
