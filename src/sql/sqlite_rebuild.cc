// SQLite's own procedure for the changes its ALTER TABLE cannot make: a
// new table of the changed definition, the rows copied, the old table
// dropped and the new one renamed to its name, its indexes and triggers
// made again, and the foreign keys checked, all inside the migration's
// transaction so that a failure leaves the table as it was.
//
// The procedure wants foreign keys off for the copy; PRAGMA foreign_keys
// cannot change inside a transaction, and quillfen's connections never
// turn it on, so it is off. defer_foreign_keys holds any check a
// connection made with it on to the commit, and legacy_alter_table keeps
// the rename from checking views and triggers against the moment when
// the table is gone. Both are undone before the end.
#include <set>

#include "common/ascii.h"
#include "sql/check_expression.h"
#include "sql/index_name.h"
#include "sql/sql_writer.h"
#include "sql/table_definition.h"

namespace quillfen {
namespace {

Status NoSuch(const std::string& what, const std::string& table) {
  return Status(ErrorKind::kFile,
                "table \"" + table + "\" has no " + what + " to change");
}

std::string ActionWords(const std::string& action) {
  if (action == "cascade") return "CASCADE";
  if (action == "restrict") return "RESTRICT";
  if (action == "setnull") return "SET NULL";
  return "NO ACTION";
}

bool IsPrimaryType(const std::string& type) {
  return AsciiUpperCase(type) == "PRIMARY";
}

}  // namespace

Result<std::vector<std::string>> SqlWriter::RebuildStatements(
    const RecordTable& target, const TableSchema* current,
    const UpDown& mig) const {
  const std::string table = TableName(target.schema, target.table);
  if (current == nullptr) {
    return std::vector<std::string>{
        "-- rebuild of table " + table +
        " (SQLite cannot ALTER this): its statements are made from the "
        "table's definition when the migration runs"};
  }
  if (current->create.empty()) {
    return Status(ErrorKind::kFile,
                  "there is no table \"" + target.table + "\" to rebuild");
  }
  QF_ASSIGN_OR_RETURN(sql::TableDefinition parsed,
                      sql::ParseTableDefinition(current->create));
  sql::TableDefinition def = std::move(parsed);
  std::set<std::string> dropped;  // upper-cased names of dropped columns
  bool children_checked = false;  // the change may break rows that refer
                                  // to this table

  auto references = [this](const Column& c) {
    const References& r = c.Refs;
    std::string out =
        "REFERENCES " + Name(r.Table) + " (" + Name(r.Column) + ")";
    if (!r.OnDelete.empty()) out += " ON DELETE " + ActionWords(r.OnDelete);
    if (!r.OnUpdate.empty()) out += " ON UPDATE " + ActionWords(r.OnUpdate);
    return out;
  };
  auto remove = [&](const std::string& name) -> Status {
    if (sql::RemoveConstraint(def, name)) return Status::Ok();
    return NoSuch("constraint named \"" + name + "\"", target.table);
  };

  for (const ChangeColumn& r : mig.ChangeColumn) {
    for (const Column& c : r.Columns) {
      sql::TableItem* item = def.FindColumn(c.FieldName);
      if (item == nullptr)
        return NoSuch("column \"" + c.FieldName + "\"", target.table);
      QF_ASSIGN_OR_RETURN(std::string type, dataTypeConversion(c.DataType));
      item->text =
          sql::ChangedColumn(*item, type, !c.NotNull.empty(),
                             c.Default.empty() ? "" : DefaultValue(c.Default));
    }
    children_checked = true;
  }
  for (const AddForeignKey& r : mig.AddForeignKey) {
    for (const Column& c : r.Columns) {
      if (c.Refs.Table.empty() || c.Refs.Column.empty()) {
        return Status(ErrorKind::kFile, "the foreign key of column \"" +
                                            c.FieldName +
                                            "\" names no table or no column "
                                            "it references");
      }
      def.items.push_back(
          {"CONSTRAINT " + Name(ForeignKeyName(r.TableName, c.FieldName)) +
               " FOREIGN KEY (" + Name(c.FieldName) + ") " + references(c),
           "", ForeignKeyName(r.TableName, c.FieldName)});
    }
  }
  for (const DropForeignKey& r : mig.DropForeignKey) {
    for (const Column& c : r.Columns) {
      QF_RETURN_IF_ERROR(remove(ForeignKeyName(r.TableName, c.FieldName)));
    }
  }
  for (const AddCheck& r : mig.AddCheck) {
    QF_RETURN_IF_ERROR(sql::CheckExpression(r.Expression));
    def.items.push_back(
        {"CONSTRAINT " + Name(r.CheckName) + " CHECK (" + r.Expression + ")",
         "", r.CheckName});
  }
  for (const DropCheck& r : mig.DropCheck)
    QF_RETURN_IF_ERROR(remove(r.CheckName));
  for (const AddIndex& r : mig.AddIndex) {
    if (!IsPrimaryType(r.IndexType)) continue;
    std::vector<std::string> names;
    for (const Column& c : r.Columns) names.push_back(Name(c.FieldName));
    def.items.push_back(
        {"CONSTRAINT " + Name(IndexNameOf(r)) + " " + PrimaryKeyClause(names),
         "", IndexNameOf(r)});
  }
  for (const DropIndex& r : mig.DropIndex) {
    if (IsPrimaryType(r.IndexType)) QF_RETURN_IF_ERROR(remove(IndexNameOf(r)));
  }
  for (const DropColumn& r : mig.DropColumn) {
    for (const Column& c : r.Columns) {
      sql::TableItem* item = def.FindColumn(c.FieldName);
      if (item == nullptr)
        return NoSuch("column \"" + c.FieldName + "\"", target.table);
      def.items.erase(def.items.begin() + (item - def.items.data()));
      dropped.insert(AsciiUpperCase(c.FieldName));
      // A key made as a table constraint goes with its column; one made
      // with the column went with it already.
      sql::RemoveConstraint(def, ForeignKeyName(r.TableName, c.FieldName));
    }
    children_checked = true;
  }

  const std::string scratch = "quillfen_new_" + target.table;
  const std::string scratch_table = TableName(target.schema, scratch);
  std::vector<std::string> copied;
  for (const sql::TableItem& item : def.items) {
    if (item.column.empty() || sql::TableDefinition::IsGenerated(item) ||
        dropped.count(AsciiUpperCase(item.column)) > 0) {
      continue;
    }
    copied.push_back(Name(item.column));
  }
  def.head = "CREATE TABLE " + scratch_table + " (";
  const std::string columns = Join(copied, ", ");
  // The rows of the table against the tables it refers to, and, where the
  // change may have broken them, the rows of the tables that refer to it;
  // the tables that do not are not asked (a broken key there is not this
  // migration's).
  const std::string db =
      Literal(target.schema.empty() ? "main" : target.schema);
  const std::string name = Literal(target.table);
  std::string check = "SELECT (SELECT count(*) FROM pragma_foreign_key_check(" +
                      name + ", " + db + "))";
  std::string with;
  if (children_checked) {
    with = "WITH quillfen_children(name) AS MATERIALIZED (SELECT s.name FROM " +
           (target.schema.empty() ? "main" : Name(target.schema)) +
           ".sqlite_schema AS s WHERE s.type = 'table' AND EXISTS (SELECT 1 "
           "FROM pragma_foreign_key_list(s.name, " +
           db + ") AS l WHERE l.\"table\" = " + name + " COLLATE NOCASE)) ";
    check +=
        " + (SELECT count(*) FROM quillfen_children, "
        "pragma_foreign_key_check(quillfen_children.name, " +
        db + ") AS f WHERE f.parent = " + name + " COLLATE NOCASE)";
  }

  std::vector<std::string> statements = {
      "PRAGMA defer_foreign_keys = ON",
      "PRAGMA legacy_alter_table = ON",
      def.Text(),
      "INSERT INTO " + scratch_table + " (" + columns + ") SELECT " + columns +
          " FROM " + table,
      "DROP TABLE " + table,
      "ALTER TABLE " + scratch_table + " RENAME TO " + Name(target.table),
  };
  for (const std::string& dependent : current->dependents) {
    statements.push_back(dependent);
  }
  // A row whose foreign key does not hold fails the CHECK, and with it
  // the migration, which rolls back.
  const std::string guard = "temp.quillfen_foreign_key_check";
  statements.push_back("PRAGMA legacy_alter_table = OFF");
  statements.push_back("CREATE TABLE " + guard + " (n INTEGER CONSTRAINT " +
                       Name("rows of " + target.table +
                            " or of a table that refers to it break a "
                            "foreign key") +
                       " CHECK (n = 0))");
  statements.push_back(with + "INSERT INTO " + guard + " " + check);
  statements.push_back("DROP TABLE " + guard);
  statements.push_back("PRAGMA defer_foreign_keys = OFF");
  return statements;
}

}  // namespace quillfen
