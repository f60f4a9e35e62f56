#include "generator/change_operations.h"

#include <utility>

#include "generator/column_spec.h"
#include "sql/check_expression.h"

namespace quillfen {
namespace {

bool IsName(const std::string& s) {
  if (s.empty() || s.size() > kMaxColumnName) return false;
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
          (c >= '0' && c <= '9') || c == '_' || c == '$')) {
      return false;
    }
  }
  return true;
}

Status CheckName(const std::string& what, const std::string& name) {
  if (IsName(name)) return Status::Ok();
  return Status(ErrorKind::kBadColumn,
                "The " + what + " \"" + name +
                    "\" is not a name of 1 to 63 letters, digits, _ or $.");
}

// Stores `record` as its section's only record, or with direct-SQL storage
// as the statement text.
template <typename R>
Status Store(const BuildContext& ctx, std::vector<R> UpDown::*list, R record,
             UpDown& target) {
  if (ctx.directSql != nullptr) {
    UpDown single;
    (single.*list).push_back(std::move(record));
    return StoreDirectSql(*ctx.directSql, single, target);
  }
  (target.*list).push_back(std::move(record));
  return Status::Ok();
}

// One column argument of change_column, parsed strictly.
Result<Column> ChangedColumn(const BuildContext& ctx, std::string arg) {
  std::vector<std::string> one = {std::move(arg)};
  QF_ASSIGN_OR_RETURN(std::vector<Column> parsed,
                      fieldAndDataType(one, kStrictColumnParts, ctx.catalogue,
                                       ctx.db_type, ctx.console));
  Column c = parsed.front();
  const char* other = !c.Unique.empty()       ? "unique"
                      : !c.PrimaryKey.empty() ? "pk"
                      : !c.Identity.empty()   ? "identity"
                      : !c.Refs.Table.empty() ? "references="
                                              : nullptr;
  if (other != nullptr) {
    return Status(ErrorKind::kBadColumn,
                  std::string("change_column changes a column's type, "
                              "nullability and default; \"") +
                      other + "\" is not among them : \"" + one.front() +
                      "\".");
  }
  return c;
}

}  // namespace

Status fnRenameColumn(const BuildContext& ctx, UpDown& mUp, UpDown& mDown,
                      const std::string& tableName,
                      const std::vector<std::string>& fields) {
  if (fields.size() != 2) {
    return Status::Usage(
        "add rename_column needs the table, the column's name and its new "
        "name: quillfen add rename_column TABLE OLD NEW.");
  }
  QF_RETURN_IF_ERROR(CheckName("column name", fields[0]));
  QF_RETURN_IF_ERROR(CheckName("new column name", fields[1]));
  QF_RETURN_IF_ERROR(
      Store(ctx, &UpDown::RenameColumn,
            RenameColumn{tableName, fields[0], fields[1], ctx.schema}, mUp));
  return Store(ctx, &UpDown::RenameColumn,
               RenameColumn{tableName, fields[1], fields[0], ctx.schema},
               mDown);
}

Status fnChangeColumn(const BuildContext& ctx, UpDown& mUp, UpDown& mDown,
                      const std::string& tableName,
                      std::vector<std::string>& fields) {
  if (fields.size() != 3 || fields[1] != "FROM") {
    return Status::Usage(
        "add change_column needs the new definition, the word FROM and the "
        "old one, which the down section restores: quillfen add "
        "change_column TABLE NAME:TYPE[:notnull][:default=VALUE] FROM "
        "NAME:OLDTYPE[:notnull][:default=VALUE].");
  }
  QF_ASSIGN_OR_RETURN(Column to, ChangedColumn(ctx, fields[0]));
  QF_ASSIGN_OR_RETURN(Column from, ChangedColumn(ctx, fields[2]));
  if (to.FieldName != from.FieldName) {
    return Status(ErrorKind::kBadColumn,
                  "change_column changes one column: \"" + to.FieldName +
                      "\" and \"" + from.FieldName +
                      "\" are two (rename a column with rename_column).");
  }
  QF_RETURN_IF_ERROR(Store(ctx, &UpDown::ChangeColumn,
                           ChangeColumn{tableName, {std::move(to)}, ctx.schema},
                           mUp));
  return Store(ctx, &UpDown::ChangeColumn,
               ChangeColumn{tableName, {std::move(from)}, ctx.schema}, mDown);
}

Status fnAddForeignKey(const BuildContext& ctx, UpDown& mUp, UpDown& mDown,
                       const std::string& tableName,
                       const std::vector<std::string>& fields) {
  if (fields.size() < 2 || fields.size() > 4) {
    return Status::Usage(
        "add " + ctx.lSubAction +
        " needs the table, the column and what it references: quillfen add " +
        ctx.lSubAction +
        " TABLE COLUMN REFTABLE(REFCOLUMN) [ondelete=ACTION] "
        "[onupdate=ACTION].");
  }
  QF_RETURN_IF_ERROR(CheckName("column name", fields[0]));
  std::string modifiers = ":references=" + fields[1];
  for (size_t i = 2; i < fields.size(); ++i) {
    if (!fields[i].starts_with("ondelete=") &&
        !fields[i].starts_with("onupdate=")) {
      return Status::Usage("add " + ctx.lSubAction +
                           " takes ondelete=ACTION and onupdate=ACTION after "
                           "the reference, not \"" +
                           fields[i] + "\".");
    }
    modifiers += ":" + fields[i];
  }
  Column column{fields[0], ""};
  QF_RETURN_IF_ERROR(
      ApplyColumnModifiers(modifiers, fields[0] + modifiers, column));
  QF_RETURN_IF_ERROR(Store(ctx, &UpDown::AddForeignKey,
                           AddForeignKey{tableName, {column}, ctx.schema},
                           mUp));
  return Store(ctx, &UpDown::DropForeignKey,
               DropForeignKey{tableName, {column}, ctx.schema}, mDown);
}

Status fnAddCheck(const BuildContext& ctx, UpDown& mUp, UpDown& mDown,
                  const std::string& tableName,
                  const std::vector<std::string>& fields) {
  if (fields.size() < 2) {
    return Status::Usage("add " + ctx.lSubAction +
                         " needs the table, the check's name and its "
                         "expression: quillfen add " +
                         ctx.lSubAction + " TABLE NAME 'EXPRESSION'.");
  }
  QF_RETURN_IF_ERROR(CheckName("check name", fields[0]));
  std::string expression;
  for (size_t i = 1; i < fields.size(); ++i) {
    if (i > 1) expression += " ";
    expression += fields[i];
  }
  if (Status s = sql::CheckExpression(expression); !s.ok()) {
    return Status(ErrorKind::kBadColumn,
                  "T" + std::string(s.message()).substr(1) + ".");
  }
  QF_RETURN_IF_ERROR(
      Store(ctx, &UpDown::AddCheck,
            AddCheck{tableName, fields[0], expression, ctx.schema}, mUp));
  return Store(ctx, &UpDown::DropCheck,
               DropCheck{tableName, fields[0], expression, ctx.schema}, mDown);
}

}  // namespace quillfen
