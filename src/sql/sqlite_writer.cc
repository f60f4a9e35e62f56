// SQLite: double-quote quote, the SQLite3 type table, standard text
// literals, DROP INDEX by name, one statement per column changed (SQLite's
// ALTER TABLE changes one column at a time; dropping needs SQLite 3.35 or
// later). SQLite refuses to add a PRIMARY KEY or UNIQUE column, a NOT NULL
// column without a default and a CURRENT_TIMESTAMP default to an existing
// table; those statements are written all the same, so the run reports
// SQLite's own error.
#include "common/ascii.h"
#include "sql/sql_writer.h"

namespace quillfen {
namespace {

class SqliteWriter : public SqlWriter {
 public:
  SqliteWriter(const Catalogue& catalogue, SqlNames names)
      : SqlWriter(std::move(names), catalogue.SQLite3SupportedDataTypes(),
                  /*backslash_escapes=*/false) {}

  DbType dbType() const override { return DbType::kSQLite; }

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
  // One b-tree keyed on the version instead of a rowid table and an index.
  // changes() is the update's changed rows; abs() of the smallest integer
  // overflows, which is an error.
  std::string FailUnlessChanged(const std::string& update) const override {
    return update +
           "; SELECT abs(-9223372036854775807 - 1) WHERE changes() = 0";
  }
  std::string_view EpochNow() const override {
    return "CAST(strftime('%s', 'now') AS INTEGER)";
  }
  std::string_view ChecksumTableOptions() const override {
    return " WITHOUT ROWID";
  }
  // Replacing every column but the key is REPLACE's delete and insert.
  std::string Upsert(const std::string& table,
                     const std::vector<std::string>& columns,
                     const std::vector<std::string>& values,
                     const std::vector<std::string>& updated) const override {
    if (updated.size() + 1 != columns.size()) {
      return SqlWriter::Upsert(table, columns, values, updated);
    }
    return "INSERT OR REPLACE INTO " + table + " (" + Join(columns, ", ") +
           ") VALUES (" + Join(values, ", ") + ")";
  }
  // INTEGER PRIMARY KEY is SQLite's own numbering of rows.
  std::string IdentityClause() const override { return ""; }
  std::string IdentityType(const std::string& /*type*/) const override {
    return "INTEGER";
  }
  // The index lives in the table's database: CREATE INDEX "s".name ON t.
  std::string IndexTable(const std::string& /*schema*/,
                         const std::string& table) const override {
    return Name(table);
  }
  std::string IndexInSchema(const std::string& schema,
                            const std::string& index) const override {
    return schema.empty() ? index : Name(schema) + "." + index;
  }
  std::optional<RecordTable> TableToRebuild(const UpDown& mig) const override;
  // A foreign key of an added column is a constraint of the column.
  std::vector<std::string> addColumns(
      const std::string& tableName,
      const std::vector<ColumnDef>& columns) const override {
    std::vector<std::string> statements;
    for (const ColumnDef& c : columns) {
      std::string def = c.dataType + (c.primaryKey ? " PRIMARY KEY" : "");
      if (!c.foreignKey.empty()) {
        def += " CONSTRAINT " + c.foreignKey + " " + c.references;
      }
      statements.push_back(addColumn(tableName, c.column, def));
    }
    return statements;
  }
  std::vector<std::string> dropColumns(
      const std::string& tableName,
      const std::vector<std::string>& columns) const override {
    std::vector<std::string> statements;
    for (const std::string& c : columns) {
      statements.push_back(dropColumn(tableName, c));
    }
    return statements;
  }
};

bool IsPrimaryType(const std::string& type) {
  return AsciiUpperCase(type) == "PRIMARY";
}

// What SQLite's ALTER TABLE cannot do: change a column, add or drop a
// table constraint, drop a column a foreign key is made of.
std::optional<RecordTable> SqliteWriter::TableToRebuild(
    const UpDown& mig) const {
  auto table = [](const auto& r) {
    return std::optional<RecordTable>(RecordTable{r.Schema, r.TableName});
  };
  if (!mig.ChangeColumn.empty()) return table(mig.ChangeColumn.front());
  if (!mig.AddForeignKey.empty()) return table(mig.AddForeignKey.front());
  if (!mig.DropForeignKey.empty()) return table(mig.DropForeignKey.front());
  if (!mig.AddCheck.empty()) return table(mig.AddCheck.front());
  if (!mig.DropCheck.empty()) return table(mig.DropCheck.front());
  if (!mig.AddIndex.empty() && IsPrimaryType(mig.AddIndex.front().IndexType)) {
    return table(mig.AddIndex.front());
  }
  if (!mig.DropIndex.empty() &&
      IsPrimaryType(mig.DropIndex.front().IndexType)) {
    return table(mig.DropIndex.front());
  }
  for (const DropColumn& r : mig.DropColumn) {
    if (r.Columns.empty()) continue;
    for (const Column& c : r.Columns) {
      if (!c.Refs.Table.empty()) return table(r);
    }
    break;
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<SqlWriter> NewSqliteWriter(const Catalogue& catalogue,
                                           SqlNames names) {
  return std::make_unique<SqliteWriter>(catalogue, std::move(names));
}

}  // namespace quillfen
