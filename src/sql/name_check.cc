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
  auto index = [&](const auto& r) {
    check("table", r.TableName);
    columns(r.Columns);
    check("index", IndexNameOf(r));
  };
  for (const AddIndex& r : mig.AddIndex) index(r);
  for (const DropIndex& r : mig.DropIndex) index(r);
  for (const DropTable& r : mig.DropTable) check("table", r.TableName);
  for (const RenameTable& r : mig.RenameTable) {
    check("table", r.OldTableName);
    check("table", r.NewTableName);
  }
  // What the new records name: their columns, the tables their foreign keys
  // refer to, and the constraints they make or drop.
  auto keys = [&](const std::string& table, const std::vector<Column>& list) {
    check("table", table);
    for (const Column& c : list) {
      check("column", c.FieldName);
      if (c.Refs.Table.empty()) continue;
      check("table", c.Refs.Table);
      check("column", c.Refs.Column);
      check("foreign key", ForeignKeyName(table, c.FieldName));
    }
  };
  for (const AddColumn& r : mig.AddColumn) keys(r.TableName, r.Columns);
  for (const CreateTable& r : mig.CreateTable) keys(r.TableName, r.Columns);
  for (const DropColumn& r : mig.DropColumn) keys(r.TableName, r.Columns);
  for (const AddForeignKey& r : mig.AddForeignKey) keys(r.TableName, r.Columns);
  for (const DropForeignKey& r : mig.DropForeignKey) {
    keys(r.TableName, r.Columns);
  }
  for (const ChangeColumn& r : mig.ChangeColumn) keys(r.TableName, r.Columns);
  for (const RenameColumn& r : mig.RenameColumn) {
    check("table", r.TableName);
    check("column", r.OldColumnName);
    check("column", r.NewColumnName);
  }
  for (const AddCheck& r : mig.AddCheck) {
    check("table", r.TableName);
    check("check", r.CheckName);
  }
  for (const DropCheck& r : mig.DropCheck) {
    check("table", r.TableName);
    check("check", r.CheckName);
  }
  if (s.ok() || section.empty()) return s;
  // Part of the reason: callers that name the file keep the reason only.
  return Status(s.kind(),
                "in the " + std::string(section) + " section, " + s.message());
}

}  // namespace quillfen
