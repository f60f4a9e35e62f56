// PostgreSQL: double-quote quote, PostgreSQL's type table, standard text
// literals, DROP INDEX by name, several column changes in one statement.
#include "sql/sql_writer.h"

namespace quillfen {
namespace {

class PostgresWriter : public SqlWriter {
 public:
  PostgresWriter(const Catalogue& catalogue, SqlNames names)
      : SqlWriter(std::move(names), catalogue.PostgreSQLSupportedDataTypes(),
                  /*backslash_escapes=*/false) {}

  DbType dbType() const override { return DbType::kPostgres; }

  // "DROP INDEX " name, typed or not.
  std::string dropIndex(const std::string& /*tableName*/,
                        const std::string& /*indexType*/,
                        const std::vector<std::string>& field) const override {
    return "DROP INDEX " + indexName(field);
  }
  // "ALTER TABLE " oldTableName " RENAME TO " newTableName
  std::string renameTable(const std::string& oldTableName,
                          const std::string& newTableName) const override {
    return "ALTER TABLE " + oldTableName + " RENAME TO " + newTableName;
  }
  std::string_view EpochNow() const override {
    return "CAST(EXTRACT(EPOCH FROM clock_timestamp()) AS BIGINT)";
  }
  std::string_view AppliedAtType() const override {
    return "TIMESTAMP WITH TIME ZONE";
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

std::unique_ptr<SqlWriter> NewPostgresWriter(const Catalogue& catalogue,
                                             SqlNames names) {
  return std::make_unique<PostgresWriter>(catalogue, std::move(names));
}

}  // namespace quillfen
