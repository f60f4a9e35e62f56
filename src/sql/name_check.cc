// The names a section's statements would carry, measured against the
// database's limit before any statement is written.
#include <string>

#include "sql/name_limit.h"
#include "sql/sql_writer.h"

namespace quillfen {

Status SqlWriter::CheckNames(const UpDown& mig,
                             std::string_view section) const {
  if (!sql::NameLimitOf(dbType())) return Status::Ok();
  Status s;
  auto check = [&](std::string_view what, const std::string& name) {
    if (s.ok()) s = sql::CheckNameLength(dbType(), what, name);
  };
  auto columns = [&](const std::vector<Column>& list) {
    for (const Column& c : list) check("column", c.FieldName);
  };
  auto index = [&](const std::string& table, const std::vector<Column>& list) {
    check("table", table);
    columns(list);
    check("index", IndexNameOf(list));
  };
  for (const AddColumn& r : mig.AddColumn) {
    check("table", r.TableName);
    columns(r.Columns);
  }
  for (const AddIndex& r : mig.AddIndex) index(r.TableName, r.Columns);
  for (const CreateTable& r : mig.CreateTable) {
    check("table", r.TableName);
    columns(r.Columns);
  }
  for (const DropColumn& r : mig.DropColumn) {
    check("table", r.TableName);
    columns(r.Columns);
  }
  for (const DropIndex& r : mig.DropIndex) index(r.TableName, r.Columns);
  for (const DropTable& r : mig.DropTable) check("table", r.TableName);
  for (const RenameTable& r : mig.RenameTable) {
    check("table", r.OldTableName);
    check("table", r.NewTableName);
  }
  if (s.ok() || section.empty()) return s;
  // Part of the reason: callers that name the file keep the reason only.
  return Status(s.kind(),
                "in the " + std::string(section) + " section, " + s.message());
}

}  // namespace quillfen
