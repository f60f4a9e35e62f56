#include "generator/build_context.h"

#include <vector>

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
  Result<std::vector<std::string>> statements = writer.ReturnQuery(single);
  if (!statements.ok()) return statements.status();
  std::string sql;
  for (size_t i = 0; i < statements->size(); ++i) {
    if (i > 0) sql += "; ";
    sql += (*statements)[i];
  }
  target.Sql = std::move(sql);
  return Status::Ok();
}

Status StatementsInPlace(const SqlWriter& writer, UpDown& section) {
  UpDown records = section;
  records.Sql.clear();
  if (records == UpDown{}) return Status::Ok();
  QF_RETURN_IF_ERROR(RefuseRebuild(writer, records));
  Result<std::vector<std::string>> statements = writer.ReturnQuery(records);
  if (!statements.ok()) return statements.status();
  std::string sql = section.Sql;
  for (const std::string& statement : *statements) {
    if (!sql.empty()) sql += "\n";
    sql += statement + ";";
  }
  section = UpDown{};
  section.Sql = std::move(sql);
  return Status::Ok();
}

}  // namespace quillfen
