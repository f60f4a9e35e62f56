/*
 * Builds MySQL's statements for the run lock, the history table lookup and changes to tables,
 * columns and indexes. The lock methods go through RunLockName, so taking and releasing name the
 * same lock as long as the settings stay the same. The methods that change tables only return SQL
 * text; HistoryTableExists is the one that queries the connection.
 */
#include <algorithm>
#include <cstdio>

#include "dialect/mysql/dialect.h"
#include "dialect/sql_text.h"

namespace quillfen {
namespace {

// The longest lock name MySQL accepts.
constexpr size_t kMaxLockName = 64;

}  // namespace

std::string MySQLStruct::RunLockName(const std::string& db,
                                     const std::string& table) {
  std::string name = "quillfen:" + db + ":" + table;
  if (name.size() <= kMaxLockName && db.find(':') == std::string::npos &&
      table.find(':') == std::string::npos) {
    return name;
  }
  char hex[17];
  // The zero byte keeps "ab" with "c" apart from "a" with "bc" in the hashed text. The result has
  // 9 + 16 = 25 characters, under the limit of 64, and hex needs its 17th place for the closing
  // zero.
  std::snprintf(hex, sizeof hex, "%016llx",
                static_cast<unsigned long long>(
                    sql::Fnv1a64(db + std::string(1, '\0') + table)));
  return "quillfen:" + std::string(hex);
}

std::string MySQLStruct::TryRunLockQuery() const {
  // The timeout of 0 makes GET_LOCK answer at once, 1 when taken and 0 when another session holds
  // it, so the waiting is left to the caller.
  return "SELECT GET_LOCK(" +
         sql::Literal(RunLockName(settings().DbName, historyTable()),
                      /*backslash_escapes=*/true) +
         ", 0)";
}

std::string MySQLStruct::UnlockRunQuery() const {
  return "SELECT RELEASE_LOCK(" +
         sql::Literal(RunLockName(settings().DbName, historyTable()),
                      /*backslash_escapes=*/true) +
         ")";
}

std::string MySQLStruct::LockDescription() const {
  return "the MySQL lock \"" + RunLockName(settings().DbName, historyTable()) +
         "\"";
}

Result<bool> MySQLStruct::HistoryTableExists() {
  if (connection() == nullptr) return NotConnected();
  Result<std::vector<std::string>> names = connection()->QueryColumn(
      "SELECT table_name FROM information_schema.tables WHERE "
      "table_schema = DATABASE() AND table_name = " +
      sql::Literal(historyTable(), /*backslash_escapes=*/true));
  if (!names.ok()) return names.status();
  return std::find(names->begin(), names->end(), historyTable()) !=
         names->end();
}

std::string MySQLStruct::dropIndex(
    const std::string& tableName, const std::string& /*indexType*/,
    const std::vector<std::string>& field) const {
  // MySQL index names belong to a table, so the table must be named here.
  return "ALTER TABLE " + tableName + " DROP INDEX " + indexName(field);
}

std::string MySQLStruct::renameTable(const std::string& oldTableName,
                                     const std::string& newTableName) const {
  return "ALTER TABLE " + oldTableName + " RENAME " + newTableName;
}

std::vector<std::string> MySQLStruct::addColumns(
    const std::string& tableName, const std::vector<ColumnDef>& columns) const {
  return JoinedColumnClauses(tableName, columns, {});
}

std::vector<std::string> MySQLStruct::dropColumns(
    const std::string& tableName,
    const std::vector<std::string>& columns) const {
  return JoinedColumnClauses(tableName, {}, columns);
}

}  // namespace quillfen
