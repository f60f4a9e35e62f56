#include "generator/build_context.h"

#include <vector>

#include "sql/name_limit.h"

namespace quillfen {

Status RefuseRebuild(const SqlWriter& writer, const UpDown& single) {
  const std::optional<RecordTable> rebuilt = writer.TableToRebuild(single);
  if (!rebuilt) return Status::Ok();
  return Status::Usage(
      "SQLite makes this change by rebuilding the table " + rebuilt->table +
      " from its definition as the migration finds it, which stored SQL "
      "cannot do: generate it as a JSON or XML document, without "
      "-storeDirectSQL.");
}

Status StoreDirectSql(const SqlWriter& writer, const UpDown& single,
                      UpDown& target) {
  QF_RETURN_IF_ERROR(RefuseRebuild(writer, single));
  QF_ASSIGN_OR_RETURN(std::vector<std::string> statements,
                      writer.ReturnQuery(single));
  std::string sql;
  for (size_t i = 0; i < statements.size(); ++i) {
    if (i > 0) sql += "; ";
    sql += (statements)[i];
  }
  target.Sql = std::move(sql);
  return Status::Ok();
}

Status CheckConstraintNames(DbType db_type, const Migration& m) {
  Status s;
  auto check = [&](std::string_view what, const std::string& name) {
    if (s.ok()) s = sql::CheckNameLength(db_type, what, name);
  };
  auto keys = [&](const std::string& table, const std::vector<Column>& list) {
    for (const Column& c : list) {
      if (!c.Refs.Table.empty()) {
        check("foreign key", SqlWriter::ForeignKeyName(table, c.FieldName));
      }
    }
  };
  for (const UpDown* section : {&m.Up, &m.Down}) {
    for (const auto& r : section->AddColumn) keys(r.TableName, r.Columns);
    for (const auto& r : section->CreateTable) keys(r.TableName, r.Columns);
    for (const auto& r : section->AddForeignKey) keys(r.TableName, r.Columns);
    for (const auto& r : section->DropForeignKey) keys(r.TableName, r.Columns);
    for (const auto& r : section->AddCheck) check("check", r.CheckName);
  }
  if (s.ok()) return s;
  return Status(ErrorKind::kBadColumn, std::string(s.message()) + ".");
}

Status StatementsInPlace(const SqlWriter& writer, UpDown& section) {
  UpDown records = section;
  records.Sql.clear();
  if (records == UpDown{}) return Status::Ok();
  QF_RETURN_IF_ERROR(RefuseRebuild(writer, records));
  QF_ASSIGN_OR_RETURN(std::vector<std::string> statements,
                      writer.ReturnQuery(records));
  std::string sql = section.Sql;
  for (const std::string& statement : statements) {
    if (!sql.empty()) sql += "\n";
    sql += statement + ";";
  }
  section = UpDown{};
  section.Sql = std::move(sql);
  return Status::Ok();
}

}  // namespace quillfen
