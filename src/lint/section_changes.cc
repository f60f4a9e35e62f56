#include "lint/section_changes.h"

#include "lint/sql_changes.h"

namespace quillfen::lint {
namespace {

std::string Joined(const std::vector<std::string>& statements) {
  std::string text;
  for (const std::string& s : statements) {
    if (!text.empty()) text += "; ";
    text += s;
  }
  return text;
}

// The changes of the one operation record of `section`.
void RecordChanges(const UpDown& section, const std::string& statement,
                   Changes& out) {
  auto add = [&](Change change) {
    change.statement = statement;
    out.push_back(std::move(change));
  };
  for (const AddColumn& r : section.AddColumn) {
    for (const Column& c : r.Columns) {
      Change column{Change::Kind::kAddColumn, {{}, r.TableName}, c.FieldName};
      column.not_null = !c.NotNull.empty() || !c.PrimaryKey.empty();
      column.has_default = !c.Default.empty();
      add(column);
      if (!c.Unique.empty() || !c.PrimaryKey.empty()) {
        Change index{Change::Kind::kCreateIndex, {{}, r.TableName}};
        index.detail = "constraint";
        add(std::move(index));
      }
    }
  }
  for (const AddIndex& r : section.AddIndex) {
    Change index{Change::Kind::kCreateIndex, {{}, r.TableName}};
    index.online = BuiltOnline(r);
    add(std::move(index));
  }
  for (const CreateTable& r : section.CreateTable) {
    add({Change::Kind::kCreateTable, {{}, r.TableName}});
  }
  for (const DropColumn& r : section.DropColumn) {
    for (const Column& c : r.Columns) {
      add({Change::Kind::kDropColumn, {{}, r.TableName}, c.FieldName});
    }
  }
  for (const DropIndex& r : section.DropIndex) {
    add({Change::Kind::kDropIndex, {{}, r.TableName}});
  }
  for (const DropTable& r : section.DropTable) {
    add({Change::Kind::kDropTable, {{}, r.TableName}});
  }
  for (const RenameTable& r : section.RenameTable) {
    Change rename{Change::Kind::kRenameTable, {{}, r.OldTableName}};
    rename.detail = r.NewTableName;
    add(std::move(rename));
  }
}

}  // namespace

// Index records have no member for it yet: every generated index is built
// the plain way.
bool BuiltOnline(const AddIndex& /*record*/) { return false; }

// Documents have no member for it yet: the run decides for all.
bool RunsInTransaction(const Migration& /*m*/, bool transactions) {
  return transactions;
}

Result<SectionChanges> ExamineSection(const UpDown& section,
                                      std::string_view name, DbType db_type,
                                      const SqlWriter& writer) {
  QF_ASSIGN_OR_RETURN(std::vector<std::string> generated,
                      writer.Translate(section, name));
  SectionChanges out;
  out.statements = generated.size();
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
