#include "dialect/sqlite/dialect.h"

namespace quillfen {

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
