#include "generator/column_operations.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/ascii.h"
#include "generator/column_spec.h"
#include "sql/index_name.h"

namespace quillfen {
namespace {

enum class Modifiers { kIgnored, kRefused };

// The words of index kinds, which read as a type in "email:unique".
bool IsIndexKind(const std::string& type) {
  for (const char* kind : {"unique", "fulltext", "spatial", "primary"}) {
    if (EqualsIgnoreAsciiCase(type, kind)) return true;
  }
  return false;
}

// The lenient reading shared by the column drop and the index change: names
// (with a type without size where one is given), nothing for empty arguments.
// A column drop ignores modifiers (they are for the column it adds back); an
// index has no use for them, so there they fail (kBadColumn).
Result<std::vector<Column>> NamedColumns(std::vector<std::string>& fieldArray,
                                         Modifiers modifiers) {
  std::vector<Column> columns;
  for (std::string& arg : fieldArray) {
    TrimColumnArgument(arg);
    if (std::optional<ColumnSpecMatch> spec = MatchColumnSpec(arg)) {
      if (!spec->modifiers.empty() && modifiers == Modifiers::kRefused) {
        return Status(
            ErrorKind::kBadColumn,
            "Column modifiers do not apply to an index : \"" + arg + "\".");
      }
      if (modifiers == Modifiers::kRefused && IsIndexKind(spec->type)) {
        return Status(ErrorKind::kBadColumn,
                      "\"" + spec->type +
                          "\" is a kind of index, not a column type : \"" +
                          arg +
                          "\". For a unique index write quillfen -unique add "
                          "add_index TABLE COLUMN...");
      }
      Column column{spec->field, spec->type};
      // The foreign key of a dropped column is dropped with it first, and
      // added back by the down section.
      Column modified;
      if (ApplyColumnModifiers(spec->modifiers, arg, modified).ok()) {
        column.Refs = modified.Refs;
      }
      columns.push_back(std::move(column));
    } else if (!arg.empty()) {
      columns.push_back({arg, ""});
    }
  }
  return columns;
}

// Fails (kBadColumn) when the index name that `writer` derives for
// `columns` is longer than sql::kMaxIndexName.
Status CheckIndexName(const SqlWriter& writer,
                      const std::vector<Column>& columns,
                      const std::string& given) {
  const std::string name = given.empty() ? writer.IndexNameOf(columns) : given;
  if (name.size() <= sql::kMaxIndexName) return Status::Ok();
  return Status(ErrorKind::kBadColumn,
                "The index name \"" + name + "\" would be " +
                    std::to_string(name.size()) +
                    " bytes long; index names may have at most " +
                    std::to_string(sql::kMaxIndexName) +
                    " (PostgreSQL would cut it short, MySQL refuses it). "
                    "Index fewer or shorter columns, or shorten -indexPrefix "
                    "or -indexSuffix.");
}

}  // namespace

Status fnAddColumn(const BuildContext& ctx, UpDown& mm,
                   const std::string& tableName,
                   std::vector<std::string>& fieldArray) {
  const bool strict = ctx.lSubAction == "add_column" || ctx.lSubAction == "ac";
  QF_ASSIGN_OR_RETURN(
      std::vector<Column> columns,
      fieldAndDataType(fieldArray,
                       strict ? kStrictColumnParts : kLenientColumnParts,
                       ctx.catalogue, ctx.db_type, ctx.console));

  AddColumn record{tableName, std::move(columns), ctx.schema};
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
  QF_ASSIGN_OR_RETURN(std::vector<Column> columns,
                      NamedColumns(fieldArray, Modifiers::kIgnored));
  DropColumn record{tableName, std::move(columns), ctx.schema};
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
  QF_ASSIGN_OR_RETURN(std::vector<Column> columns,
                      NamedColumns(fieldArray, Modifiers::kRefused));
  if (ctx.directSql != nullptr) {
    QF_RETURN_IF_ERROR(
        CheckIndexName(*ctx.directSql, columns, ctx.options.index_name));
  } else {
    // The names a run writes: the database's quote, the configured prefix
    // and suffix.
    const std::unique_ptr<SqlWriter> run_names = NewSqlWriter(
        ctx.db_type, ctx.catalogue,
        SqlNames{std::string(FactsOf(ctx.db_type).quote),
                 ctx.config.IndexPrefix, ctx.config.IndexSuffix, ""});
    QF_RETURN_IF_ERROR(
        CheckIndexName(*run_names, columns, ctx.options.index_name));
  }
  const std::string type = ctx.options.unique ? "unique" : "";
  const std::string online = ctx.options.online ? "true" : "";
  AddIndex add{tableName,  type,  columns, ctx.options.index_name,
               ctx.schema, online};
  DropIndex drop{tableName,  type,  std::move(columns), ctx.options.index_name,
                 ctx.schema, online};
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
