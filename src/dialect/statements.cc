// The statement builders whose text every dialect shares.
#include "dialect/dialect.h"
#include "dialect/sql_text.h"
#include "dialect/type_conversion.h"

namespace quillfen {
namespace {

// Puts the separator before each part except the first, so there is no trailing separator and an
// empty list gives an empty string.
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

// Each entry of fieldDataType is a whole definition, name and type already in one text: {"id int",
// "n text"} on table t gives "CREATE TABLE t (id int,n text)".
std::string SqlDialect::createTable(
    const std::string& tableName,
    const std::vector<std::string>& fieldDataType) const {
  return "CREATE TABLE " + tableName + " (" + Joined(fieldDataType, ",") + ")";
}

std::string SqlDialect::dropTable(const std::string& tableName) const {
  return "DROP TABLE " + tableName;
}

std::string SqlDialect::addColumn(const std::string& tableName,
                                  const std::string& columnName,
                                  const std::string& dataType) const {
  return "ALTER TABLE " + tableName + " ADD " + columnName + " " + dataType;
}

std::string SqlDialect::dropColumn(const std::string& tableName,
                                   const std::string& columnName) const {
  return "ALTER TABLE " + tableName + " DROP " + columnName;
}

std::string SqlDialect::addIndex(const std::string& tableName,
                                 const std::string& indexType,
                                 const std::vector<std::string>& field) const {
  return "CREATE " + sql::UpperCase(indexType) + " INDEX " + indexName(field) +
         " ON " + tableName + "( " + Joined(field, ",") + " )";
}

// The name comes from the columns and the configured prefix and suffix; the table plays no part.
// Creating and dropping an index must therefore pass the same column texts to arrive at the same
// name.
std::string SqlDialect::indexName(const std::vector<std::string>& field) const {
  return sql::IndexNameInStatement(
      sql::IndexName(field, localConfig.IndexPrefix, localConfig.IndexSuffix,
                     bTQ),
      bTQ);
}

std::vector<std::string> SqlDialect::JoinedColumnClauses(
    const std::string& tableName, const std::vector<ColumnDef>& add,
    const std::vector<std::string>& drop) const {
  std::vector<std::string> clauses;
  for (const ColumnDef& c : add) {
    clauses.push_back("ADD " + c.column + " " + c.dataType);
  }
  for (const std::string& c : drop) clauses.push_back("DROP " + c);
  // Without this return an empty change would still produce an "ALTER TABLE" with no clause after
  // it.
  if (clauses.empty()) return {};
  // All clauses share one statement, additions first: adding "a" as int and dropping "b" on t
  // gives "ALTER TABLE t ADD a int, DROP b".
  return {"ALTER TABLE " + tableName + " " + Joined(clauses, ", ")};
}

Result<std::string> SqlDialect::dataTypeConversion(
    const std::string& dt) const {
  return ConvertDataType(*traits_.types, dt);
}

}  // namespace quillfen
