/*
 * Builds PostgreSQL's statements for the run lock, the history table lookup and schema changes.
 * The lock methods share the key from RunLockKey, while the schema methods return SQL for the
 * caller to run. HistoryTableExists needs an open connection.
 */
#include "dialect/postgres/dialect.h"
#include "dialect/sql_text.h"

namespace quillfen {

int64_t PostgresStruct::RunLockKey(const std::string& db,
                                   const std::string& table) {
  return static_cast<int64_t>(sql::Fnv1a64("quillfen" + std::string(1, '\0') +
                                           db + std::string(1, '\0') + table));
}

std::string PostgresStruct::TryRunLockQuery() const {
  // This lock belongs to the database session rather than to a transaction, so it outlasts the
  // commits and rollbacks of single migrations. The answer comes at once, true or false.
  return "SELECT pg_try_advisory_lock(" +
         std::to_string(RunLockKey(settings().DbName, historyTable())) + ")";
}

std::string PostgresStruct::UnlockRunQuery() const {
  return "SELECT pg_advisory_unlock(" +
         std::to_string(RunLockKey(settings().DbName, historyTable())) + ")";
}

std::string PostgresStruct::LockDescription() const {
  return "the PostgreSQL advisory lock " +
         std::to_string(RunLockKey(settings().DbName, historyTable())) +
         " of database \"" + settings().DbName + "\" (history table \"" +
         historyTable() + "\")";
}

Result<bool> PostgresStruct::HistoryTableExists() {
  if (connection() == nullptr) return NotConnected();
  // The name is quoted twice, as an identifier to keep its case and then as a string. to_regclass
  // gives NULL for a missing table instead of an error, which reads as no value.
  Result<std::optional<std::string>> oid = connection()->QueryValue(
      "SELECT to_regclass(" +
      sql::Literal(sql::Quoted(historyTable(), quote()),
                   /*backslash_escapes=*/false) +
      ")");
  if (!oid.ok()) return oid.status();
  return oid->has_value();
}

std::string PostgresStruct::dropIndex(
    const std::string& /*tableName*/, const std::string& /*indexType*/,
    const std::vector<std::string>& field) const {
  // PostgreSQL index names are unique within a schema, so no table is named.
  return "DROP INDEX " + indexName(field);
}

std::string PostgresStruct::renameTable(const std::string& oldTableName,
                                        const std::string& newTableName) const {
  return "ALTER TABLE " + oldTableName + " RENAME TO " + newTableName;
}

std::vector<std::string> PostgresStruct::addColumns(
    const std::string& tableName, const std::vector<ColumnDef>& columns) const {
  return JoinedColumnClauses(tableName, columns, {});
}

std::vector<std::string> PostgresStruct::dropColumns(
    const std::string& tableName,
    const std::vector<std::string>& columns) const {
  return JoinedColumnClauses(tableName, {}, columns);
}

}  // namespace quillfen
