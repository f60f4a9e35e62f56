#include "dialect/sql_text.h"
#include "dialect/sqlite/dialect.h"

namespace quillfen {

std::string SQLiteStruct::LockDescription() const {
  return "the write lock of the SQLite database " + settings().DbName;
}

Result<std::string> SQLiteStruct::DataVersion() {
  Result<std::optional<std::string>> v =
      connection()->QueryValue("PRAGMA data_version");
  if (!v.ok()) return v.status();
  return v->value_or("");
}

Result<std::vector<std::string>> SQLiteStruct::RecordedVersions() {
  history_data_version_.clear();
  if (connection() == nullptr) return SqlDialect::RecordedVersions();
  // Noted before the history is read: a commit landing in between then
  // counts as a change, never the other way round.
  Result<std::string> version = DataVersion();
  if (!version.ok()) return version.status();
  Result<std::vector<std::string>> rows = SqlDialect::RecordedVersions();
  if (rows.ok()) history_data_version_ = *version;
  return rows;
}

Result<bool> SQLiteStruct::HistoryChangedSinceRead() {
  if (history_data_version_.empty()) return true;
  Result<std::string> now = DataVersion();
  if (!now.ok()) return now.status();
  return *now != history_data_version_;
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
