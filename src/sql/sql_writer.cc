// The statement builders whose text every database shares, the history
// statements and the writer of each database.
#include "sql/sql_writer.h"

#include "common/text_case.h"
#include "sql/index_name.h"
#include "sql/quoting.h"
#include "sql/type_conversion.h"

namespace quillfen {
namespace {

std::string Joined(const std::vector<std::string>& parts,
                   std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string PrimaryKeyClause(const std::vector<std::string>& names) {
  return "PRIMARY KEY (" + Joined(names, ",") + ")";
}

SqlWriter::SqlWriter(SqlNames names, const TypeTable& types,
                     bool backslash_escapes)
    : names_(std::move(names)),
      types_(types),
      backslash_escapes_(backslash_escapes) {}

std::string SqlWriter::Name(std::string_view name) const {
  return sql::Quoted(name, names_.quote);
}

std::string SqlWriter::Literal(std::string_view value) const {
  return sql::Literal(value, backslash_escapes_);
}

std::string SqlWriter::DefaultValue(std::string_view value) const {
  return sql::IsPlainDefault(value) ? std::string(value) : Literal(value);
}

std::string SqlWriter::createTable(
    const std::string& tableName,
    const std::vector<std::string>& fieldDataType) const {
  return "CREATE TABLE " + tableName + " (" + Joined(fieldDataType, ",") + ")";
}

std::string SqlWriter::dropTable(const std::string& tableName) const {
  return "DROP TABLE " + tableName;
}

std::string SqlWriter::addColumn(const std::string& tableName,
                                 const std::string& columnName,
                                 const std::string& dataType) const {
  return "ALTER TABLE " + tableName + " ADD " + columnName + " " + dataType;
}

std::string SqlWriter::dropColumn(const std::string& tableName,
                                  const std::string& columnName) const {
  return "ALTER TABLE " + tableName + " DROP " + columnName;
}

std::string SqlWriter::addIndex(const std::string& tableName,
                                const std::string& indexType,
                                const std::vector<std::string>& field) const {
  return "CREATE " + UpperCase(indexType) + " INDEX " + indexName(field) +
         " ON " + tableName + "( " + Joined(field, ",") + " )";
}

std::string SqlWriter::indexName(const std::vector<std::string>& field) const {
  return sql::IndexNameInStatement(
      sql::IndexName(field, names_.index_prefix, names_.index_suffix,
                     names_.quote),
      names_.quote);
}

std::string SqlWriter::IndexNameOf(const std::vector<Column>& columns) const {
  std::vector<std::string> field;
  for (const Column& c : columns) field.push_back(Name(c.FieldName) + " ");
  return sql::IndexName(field, names_.index_prefix, names_.index_suffix,
                        names_.quote);
}

std::vector<std::string> SqlWriter::JoinedColumnClauses(
    const std::string& tableName, const std::vector<ColumnDef>& add,
    const std::vector<std::string>& drop) const {
  std::vector<std::string> clauses;
  std::vector<std::string> key;
  for (const ColumnDef& c : add) {
    if (c.primaryKey) key.push_back(c.name);
  }
  for (const ColumnDef& c : add) {
    const bool inline_key = c.primaryKey && key.size() == 1;
    clauses.push_back("ADD " + c.column + " " + c.dataType +
                      (inline_key ? " PRIMARY KEY" : ""));
  }
  if (key.size() > 1) clauses.push_back("ADD " + PrimaryKeyClause(key));
  for (const std::string& c : drop) clauses.push_back("DROP " + c);
  if (clauses.empty()) return {};
  return {"ALTER TABLE " + tableName + " " + Joined(clauses, ", ")};
}

Result<std::string> SqlWriter::dataTypeConversion(const std::string& dt) const {
  return ConvertDataType(types_, dt);
}

std::string SqlWriter::historyStatement(History which,
                                        const std::string& version) const {
  const std::string table = Name(names_.history_table);
  const std::string column = Name("version");
  const std::string v = Literal(version);
  switch (which) {
    case History::kCreate:
      return "CREATE TABLE " + table + " (" + column + " VARCHAR(15))";
    case History::kLast:
      return "SELECT max(" + column + ") FROM " + table;
    case History::kAll:
      return "SELECT " + column + " FROM " + table;
    case History::kCheck:
      return "SELECT " + column + " FROM " + table + " WHERE " + column + "=" +
             v;
    case History::kInsert:
      return "INSERT INTO " + table + "(" + column + ") VALUES (" + v + ")";
    case History::kDelete:
      return "DELETE FROM " + table + " WHERE " + column + "=" + v;
  }
  return "";
}

std::string_view QuoteOf(DbType db_type) {
  return db_type == DbType::kMySQL ? "`" : "\"";
}

std::unique_ptr<SqlWriter> NewSqlWriter(DbType db_type,
                                        const Catalogue& catalogue,
                                        SqlNames names) {
  switch (db_type) {
    case DbType::kPostgres:
      return NewPostgresWriter(catalogue, std::move(names));
    case DbType::kSQLite:
      return NewSqliteWriter(catalogue, std::move(names));
    case DbType::kMySQL:
      break;
  }
  return NewMySqlWriter(catalogue, std::move(names));
}

}  // namespace quillfen
