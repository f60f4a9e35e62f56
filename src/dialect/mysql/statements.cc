#include "dialect/mysql/dialect.h"

namespace quillfen {

std::string MySQLStruct::dropIndex(
    const std::string& tableName, const std::string& /*indexType*/,
    const std::vector<std::string>& field) const {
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
