/*
 * Turns a table name and typed column pieces into a CreateTable or DropTable record of a migration
 * section. A creation parses the caller's columns first, because DefaultColumns needs them to know
 * which configured columns to leave out, then joins both lists and checks the identity column.
 * With ctx.directSql set, the record goes to StoreDirectSql in a section of its own; otherwise it
 * is appended to the caller's section. Parsing and checking come before the append, so an error
 * there adds no record.
 */
#include "generator/table_operations.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "generator/column_spec.h"

namespace quillfen {
namespace {

std::vector<std::string> SplitAtWhiteSpace(const std::string& text) {
  std::vector<std::string> pieces;
  const char* kWhite = " \t\n\r\v\f";
  size_t pos = text.find_first_not_of(kWhite);
  while (pos != std::string::npos) {
    size_t end = text.find_first_of(kWhite, pos);
    // For the last piece `end` is npos, and npos - pos is still at least the length that remains,
    // so substr takes the rest of the text.
    pieces.push_back(text.substr(pos, end - pos));
    pos = end == std::string::npos ? end : text.find_first_not_of(kWhite, end);
  }
  return pieces;
}

bool HasField(const std::vector<Column>& columns, const std::string& name) {
  return std::any_of(columns.begin(), columns.end(),
                     [&](const Column& c) { return c.FieldName == name; });
}

// An identity column is its table's primary key, on SQLite its rowid: it
// cannot share the key with another column.
Status CheckIdentityAlone(const std::vector<Column>& columns) {
  const Column* identity = nullptr;
  size_t keys = 0;
  for (const Column& c : columns) {
    if (!c.Identity.empty()) identity = &c;
    // A column that is both identity and primary key counts once and passes alone; an identity
    // "id" beside a primary key "code" gives keys == 2 and fails. Without an identity column the
    // count does not matter, so a primary key of several columns passes.
    if (!c.Identity.empty() || !c.PrimaryKey.empty()) ++keys;
  }
  if (identity == nullptr || keys == 1) return Status::Ok();
  return Status(ErrorKind::kBadColumn,
                "The identity column \"" + identity->FieldName +
                    "\" is its table's primary key alone: it cannot share it "
                    "with another column, nor be a table's second identity "
                    "column.");
}

}  // namespace

Result<std::vector<Column>> DefaultColumns(
    const std::string& autoAddColumns, const std::vector<Column>& provided) {
  std::vector<Column> defaults;
  for (const std::string& piece : SplitAtWhiteSpace(autoAddColumns)) {
    std::optional<ColumnSpecMatch> spec = MatchColumnSpec(piece);
    if (!spec || HasField(provided, spec->field)) continue;
    Column column{spec->field, spec->type};
    Status s = ApplyColumnModifiers(spec->modifiers, piece, column);
    if (!s.ok()) return s.WithPrefix("AutoAddColumns: ");
    defaults.push_back(std::move(column));
  }
  return defaults;
}

Status fnCreateTable(const BuildContext& ctx, UpDown& mm,
                     const std::string& tableName,
                     std::vector<std::string>& fieldArray) {
  QF_ASSIGN_OR_RETURN(
      std::vector<Column> provided,
      fieldAndDataType(fieldArray, kStrictColumnParts, ctx.catalogue,
                       ctx.db_type, ctx.console));
  QF_ASSIGN_OR_RETURN(std::vector<Column> defaults,
                      DefaultColumns(ctx.config.AutoAddColumns, provided));

  CreateTable record{tableName, std::move(defaults), ctx.schema};
  record.Columns.insert(record.Columns.end(), provided.begin(), provided.end());
  // Checked on the joined list, since an identity column from the setting and a typed primary key
  // conflict only once they stand together.
  QF_RETURN_IF_ERROR(CheckIdentityAlone(record.Columns));
  if (ctx.directSql != nullptr) {
    // `single` holds this record alone, apart from the records `mm` already has.
    UpDown single;
    single.CreateTable.push_back(std::move(record));
    return StoreDirectSql(*ctx.directSql, single, mm);
  }
  mm.CreateTable.push_back(std::move(record));
  return Status::Ok();
}

Status fnDropTable(const BuildContext& ctx, UpDown& mm,
                   const std::string& tableName) {
  DropTable record{tableName, ctx.schema};
  if (ctx.directSql != nullptr) {
    UpDown single;
    single.DropTable.push_back(std::move(record));
    return StoreDirectSql(*ctx.directSql, single, mm);
  }
  mm.DropTable.push_back(std::move(record));
  return Status::Ok();
}

}  // namespace quillfen
