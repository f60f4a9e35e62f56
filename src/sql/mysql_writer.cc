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

  DbType dbType() const override { return DbType::kMySQL; }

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
  // ROW_COUNT() is the update's changed rows (the counter always changes
  // the row); EXP(1000) is out of the range of a DOUBLE, an error.
  std::string FailUnlessChanged(const std::string& update) const override {
    return update + "; SELECT EXP(IF(ROW_COUNT() = 1, 0, 1000))";
  }
  // A migration never runs in a transaction here: nothing to fence.
  std::string FencedHistory(History which, const std::string& table,
                            const std::string& column, const std::string& value,
                            const std::string& /*update*/,
                            const std::string& /*held*/) const override {
    if (which == History::kDelete) {
      return "DELETE FROM " + table + " WHERE " + column + "=" + value;
    }
    return "INSERT INTO " + table + "(" + column + ") VALUES (" + value + ")";
  }
  std::string_view EpochNow() const override {
    return "CAST(UNIX_TIMESTAMP() AS SIGNED)";
  }
  std::string_view AppliedAtType() const override { return "DATETIME"; }
  std::string Upsert(const std::string& table,
                     const std::vector<std::string>& columns,
                     const std::vector<std::string>& values,
                     const std::vector<std::string>& updated) const override {
    std::vector<std::string> sets;
    for (const std::string& c : updated)
      sets.push_back(c + " = VALUES(" + c + ")");
    return "INSERT INTO " + table + " (" + Join(columns, ", ") + ") VALUES (" +
           Join(values, ", ") + ") ON DUPLICATE KEY UPDATE " + Join(sets, ", ");
  }
  std::string IdentityClause() const override {
    return " NOT NULL AUTO_INCREMENT";
  }
  std::string DropForeignKeyClause(const std::string& name) const override {
    return "DROP FOREIGN KEY " + name;
  }
  bool IndexesForeignKeys() const override { return true; }
  std::string_view OnlineIndexOptions(bool alter) const override {
    return alter ? ", ALGORITHM=INPLACE, LOCK=NONE"
                 : " ALGORITHM=INPLACE LOCK=NONE";
  }
  // MODIFY gives the column its whole definition again: what is not said
  // (NOT NULL, a default) is gone.
  std::vector<std::string> ChangeColumnClauses(const std::string& column,
                                               const std::string& type,
                                               const Column& c) const override {
    return {"MODIFY " + column + " " + type +
            (c.NotNull.empty() ? "" : " NOT NULL") +
            (c.Default.empty() ? "" : " DEFAULT " + DefaultValue(c.Default))};
  }
  std::string DropIndexNamed(const std::string& table,
                             const std::string& /*schema*/,
                             const std::string& index) const override {
    return "ALTER TABLE " + table + " DROP INDEX " + index;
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
