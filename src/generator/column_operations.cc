#include "generator/column_operations.h"

#include <optional>
#include <utility>

#include "generator/column_spec.h"

namespace quillfen {
namespace {

// The lenient reading shared by the column drop and the index change: names
// (with a type without size where one is given), nothing for empty arguments.
std::vector<Column> NamedColumns(std::vector<std::string>& fieldArray) {
  std::vector<Column> columns;
  for (std::string& arg : fieldArray) {
    TrimColumnArgument(arg);
    if (std::optional<ColumnSpecMatch> spec = MatchColumnSpec(arg)) {
      columns.push_back({spec->field, spec->type});
    } else if (!arg.empty()) {
      columns.push_back({arg, ""});
    }
  }
  return columns;
}

}  // namespace

Status fnAddColumn(const BuildContext& ctx, UpDown& mm,
                   const std::string& tableName,
                   std::vector<std::string>& fieldArray) {
  const bool strict = ctx.lSubAction == "add_column" || ctx.lSubAction == "ac";
  Result<std::vector<Column>> columns = fieldAndDataType(
      fieldArray, strict ? kStrictColumnParts : kLenientColumnParts,
      ctx.catalogue, ctx.console);
  if (!columns.ok()) return columns.status();

  AddColumn record{tableName, std::move(*columns)};
  if (ctx.directSql != nullptr) {
    UpDown single;
    single.AddColumn.push_back(std::move(record));
    return StoreDirectSql(*ctx.directSql, single, mm);
  }
  mm.AddColumn.push_back(std::move(record));
  return Status::Ok();
}

Status fnDropColumn(const BuildContext& ctx, UpDown& mm,
                    const std::string& tableName,
                    std::vector<std::string>& fieldArray) {
  DropColumn record{tableName, NamedColumns(fieldArray)};
  if (ctx.directSql != nullptr) {
    UpDown single;
    single.DropColumn.push_back(std::move(record));
    return StoreDirectSql(*ctx.directSql, single, mm);
  }
  mm.DropColumn.push_back(std::move(record));
  return Status::Ok();
}

Status fnAddIndex(const BuildContext& ctx, UpDown& mUp, UpDown& mDown,
                  const std::string& tableName,
                  std::vector<std::string>& fieldArray) {
  std::vector<Column> columns = NamedColumns(fieldArray);
  AddIndex add{tableName, "", columns};
  DropIndex drop{tableName, "", std::move(columns)};
  if (ctx.directSql != nullptr) {
    UpDown addOnly;
    addOnly.AddIndex.push_back(std::move(add));
    UpDown dropOnly;
    dropOnly.DropIndex.push_back(std::move(drop));
    QF_RETURN_IF_ERROR(StoreDirectSql(*ctx.directSql, addOnly, mUp));
    return StoreDirectSql(*ctx.directSql, dropOnly, mDown);
  }
  mUp.AddIndex.push_back(std::move(add));
  mDown.DropIndex.push_back(std::move(drop));
  return Status::Ok();
}

}  // namespace quillfen
