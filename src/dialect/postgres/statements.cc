#include "dialect/postgres/dialect.h"

namespace quillfen {

std::string PostgresStruct::dropIndex(
    const std::string& /*tableName*/, const std::string& /*indexType*/,
    const std::vector<std::string>& field) const {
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
