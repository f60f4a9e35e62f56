// MySQL / MariaDB: backtick quote, MySQL's type table, "\" escapes inside
// text literals, index drops through ALTER TABLE, several column changes
// in one statement.
#include "sql/sql_writer.h"

namespace quillfen {
namespace {

class MySqlWriter : public SqlWriter {
 public:
  MySqlWriter(const Catalogue& catalogue, SqlNames names)
      : SqlWriter(std::move(names), catalogue.MySQLSupportedDataTypes(),
                  /*backslash_escapes=*/true) {}

  // "ALTER TABLE " tableName " DROP INDEX " name, typed or not.
  std::string dropIndex(const std::string& tableName,
                        const std::string& /*indexType*/,
                        const std::vector<std::string>& field) const override {
    return "ALTER TABLE " + tableName + " DROP INDEX " + indexName(field);
  }
  // "ALTER TABLE " oldTableName " RENAME " newTableName
  std::string renameTable(const std::string& oldTableName,
                          const std::string& newTableName) const override {
    return "ALTER TABLE " + oldTableName + " RENAME " + newTableName;
  }
  std::string_view AppliedAtType() const override { return "DATETIME"; }
  std::string UpsertClause(
      const std::string& /*key*/,
      const std::vector<std::string>& columns) const override {
    std::string clause = " ON DUPLICATE KEY UPDATE ";
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) clause += ", ";
      clause += columns[i] + " = VALUES(" + columns[i] + ")";
    }
    return clause;
  }
  std::vector<std::string> addColumns(
      const std::string& tableName,
      const std::vector<ColumnDef>& columns) const override {
    return JoinedColumnClauses(tableName, columns, {});
  }
  std::vector<std::string> dropColumns(
      const std::string& tableName,
      const std::vector<std::string>& columns) const override {
    return JoinedColumnClauses(tableName, {}, columns);
  }
};

}  // namespace

std::unique_ptr<SqlWriter> NewMySqlWriter(const Catalogue& catalogue,
                                          SqlNames names) {
  return std::make_unique<MySqlWriter>(catalogue, std::move(names));
}

}  // namespace quillfen
