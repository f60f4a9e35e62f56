/*
 * Gathers what a migration section would do to the database into one ordered list of changes for
 * the lint rules. ExamineSection first has the writer translate the operation records, and a
 * failure there ends the work before the stored SQL is looked at. RecordChanges then reads the
 * record fields themselves; the generated text serves only as the quotation. Changes found in the
 * stored SQL by the grammar or token reader follow, and both sources add to the statement count.
 */
#include "lint/section_changes.h"

#include "lint/sql_changes.h"

namespace quillfen::lint {
namespace {

std::string Joined(const std::vector<std::string>& statements) {
  std::string text;
  for (const std::string& s : statements) {
    // Two statements give "a; b", with no separator after the last.
    if (!text.empty()) text += "; ";
    text += s;
  }
  return text;
}

// The changes of the one operation record of `section`.
void RecordChanges(const UpDown& section, const std::string& statement,
                   Changes& out) {
  // One record can give several changes, and each quotes the whole joined text, not the one
  // generated statement that causes it.
  auto add = [&](Change change) {
    change.statement = statement;
    out.push_back(std::move(change));
  };
  auto constraint = [&](const TableRef& table, const char* what) {
    Change c{Change::Kind::kAddConstraint, table};
    c.detail = what;
    add(std::move(c));
  };
  for (const AddColumn& r : section.AddColumn) {
    const TableRef table{r.Schema, r.TableName};
    for (const Column& c : r.Columns) {
      Change column{Change::Kind::kAddColumn, table, c.FieldName};
      // A primary key or identity column refuses NULL even when the record does not set NotNull.
      column.not_null =
          !c.NotNull.empty() || !c.PrimaryKey.empty() || !c.Identity.empty();
      column.has_default = !c.Default.empty();
      // An identity column is filled row by row, as a serial one is.
      if (!c.Identity.empty()) column.rewrite = "an identity column";
      add(column);
      // One index change covers the column however many of these are set. A primary key column
      // with a reference thus gives three changes in a row: the column, its index and the foreign
      // key.
      if (!c.Unique.empty() || !c.PrimaryKey.empty() || !c.Identity.empty()) {
        Change index{Change::Kind::kCreateIndex, table};
        index.detail = "constraint";
        add(std::move(index));
      }
      if (!c.Refs.Table.empty()) constraint(table, "foreign key");
    }
  }
  for (const AddIndex& r : section.AddIndex) {
    Change index{Change::Kind::kCreateIndex, {r.Schema, r.TableName}};
    index.online = BuiltOnline(r);
    add(std::move(index));
  }
  for (const CreateTable& r : section.CreateTable) {
    add({Change::Kind::kCreateTable, {r.Schema, r.TableName}});
  }
  for (const DropColumn& r : section.DropColumn) {
    for (const Column& c : r.Columns) {
      add({Change::Kind::kDropColumn, {r.Schema, r.TableName}, c.FieldName});
    }
  }
  for (const DropIndex& r : section.DropIndex) {
    add({Change::Kind::kDropIndex, {r.Schema, r.TableName}});
  }
  for (const DropTable& r : section.DropTable) {
    add({Change::Kind::kDropTable, {r.Schema, r.TableName}});
  }
  for (const RenameTable& r : section.RenameTable) {
    Change rename{Change::Kind::kRenameTable, {r.Schema, r.OldTableName}};
    rename.detail = r.NewTableName;
    add(std::move(rename));
  }
  for (const RenameColumn& r : section.RenameColumn) {
    Change rename{
        Change::Kind::kRenameColumn, {r.Schema, r.TableName}, r.OldColumnName};
    rename.detail = r.NewColumnName;
    add(std::move(rename));
  }
  for (const ChangeColumn& r : section.ChangeColumn) {
    for (const Column& c : r.Columns) {
      Change type{
          Change::Kind::kAlterColumnType, {r.Schema, r.TableName}, c.FieldName};
      type.detail = c.DataType;
      add(type);
      if (!c.NotNull.empty()) {
        add({Change::Kind::kSetNotNull, {r.Schema, r.TableName}, c.FieldName});
      }
    }
  }
  for (const AddForeignKey& r : section.AddForeignKey) {
    // One change per column: a record listing two columns gives two foreign key changes.
    for (std::size_t i = 0; i < r.Columns.size(); ++i) {
      constraint({r.Schema, r.TableName}, "foreign key");
    }
  }
  for (const AddCheck& r : section.AddCheck) {
    constraint({r.Schema, r.TableName}, "check");
  }
}

}  // namespace

// The match is exact, so an empty value or "TRUE" means an ordinary build.
bool BuiltOnline(const AddIndex& record) { return record.Online == "true"; }

bool RunsInTransaction(const Migration& m, bool transactions) {
  // Just the exact text "false" opts out; an empty value keeps the transaction.
  return transactions && m.Transaction != "false";
}

Result<SectionChanges> ExamineSection(const UpDown& section,
                                      std::string_view name, DbType db_type,
                                      const SqlWriter& writer) {
  QF_ASSIGN_OR_RETURN(std::vector<std::string> generated,
                      writer.Translate(section, name));
  SectionChanges out;
  out.statements = generated.size();
  // With nothing generated there is no text to quote, and the records are not read.
  if (!generated.empty()) {
    RecordChanges(section, Joined(generated), out.changes);
  }
  if (!section.Sql.empty()) {
    SqlChanges sql = db_type == DbType::kPostgres
                         ? PostgresChanges(section.Sql)
                         : TokenChanges(section.Sql, db_type);
    out.statements += sql.statements;
    for (Change& c : sql.changes) out.changes.push_back(std::move(c));
  }
  return out;
}

bool IsEmptySection(const UpDown& section) { return section == UpDown{}; }

}  // namespace quillfen::lint
