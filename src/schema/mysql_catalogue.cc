// MySQL's and MariaDB's catalogue (information_schema), read for the
// connected database: one query per kind of object, over the whole
// database.
#include <string>
#include <utility>
#include <vector>

#include "schema/catalogue_kinds.h"

namespace quillfen::schema {
namespace {

// Check constraints: MariaDB names them per table (its CHECK_CONSTRAINTS
// has the table's name), MySQL per database (TABLE_CONSTRAINTS has it).
std::string ChecksQuery(bool mariadb) {
  if (mariadb) {
    return "SELECT TABLE_NAME, CONSTRAINT_NAME, CHECK_CLAUSE FROM "
           "information_schema.CHECK_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = "
           "DATABASE()";
  }
  return "SELECT t.TABLE_NAME, c.CONSTRAINT_NAME, c.CHECK_CLAUSE FROM "
         "information_schema.TABLE_CONSTRAINTS t JOIN "
         "information_schema.CHECK_CONSTRAINTS c ON c.CONSTRAINT_SCHEMA = "
         "t.CONSTRAINT_SCHEMA AND c.CONSTRAINT_NAME = t.CONSTRAINT_NAME WHERE "
         "t.CONSTRAINT_SCHEMA = DATABASE() AND t.CONSTRAINT_TYPE = 'CHECK'";
}

std::vector<std::pair<std::string, std::string>> Queries(bool mariadb) {
  return {
      // table, engine, collation (N/V)
      {"tables",
       "SELECT TABLE_NAME, IFNULL(ENGINE, ''), IF(TABLE_COLLATION IS NULL, "
       "'N', CONCAT('V', TABLE_COLLATION)) FROM information_schema.TABLES "
       "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_TYPE = 'BASE TABLE'"},
      // table, column, type, nullable, default (N/V), extra, generation
      // expression, collation, position
      {"columns",
       "SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, "
       "IF(COLUMN_DEFAULT IS NULL, 'N', CONCAT('V', COLUMN_DEFAULT)), EXTRA, "
       "IFNULL(GENERATION_EXPRESSION, ''), IFNULL(COLLATION_NAME, ''), "
       "ORDINAL_POSITION FROM information_schema.COLUMNS WHERE TABLE_SCHEMA "
       "= DATABASE()"},
      // table, index, not unique, position, column, prefix length,
      // collation (A, D or ""), index type
      {"indexes",
       "SELECT TABLE_NAME, INDEX_NAME, NON_UNIQUE, SEQ_IN_INDEX, "
       "IFNULL(COLUMN_NAME, ''), IFNULL(SUB_PART, ''), IFNULL(COLLATION, ''), "
       "INDEX_TYPE FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = "
       "DATABASE()"},
      {"checks", ChecksQuery(mariadb)},
      // table, constraint, column, referenced schema, table, column,
      // position, update rule, delete rule
      {"foreign_keys",
       "SELECT k.TABLE_NAME, k.CONSTRAINT_NAME, k.COLUMN_NAME, "
       "k.REFERENCED_TABLE_SCHEMA, k.REFERENCED_TABLE_NAME, "
       "k.REFERENCED_COLUMN_NAME, k.ORDINAL_POSITION, r.UPDATE_RULE, "
       "r.DELETE_RULE FROM information_schema.KEY_COLUMN_USAGE k JOIN "
       "information_schema.REFERENTIAL_CONSTRAINTS r ON r.CONSTRAINT_SCHEMA "
       "= k.CONSTRAINT_SCHEMA AND r.CONSTRAINT_NAME = k.CONSTRAINT_NAME AND "
       "r.TABLE_NAME = k.TABLE_NAME WHERE k.TABLE_SCHEMA = DATABASE() AND "
       "k.REFERENCED_TABLE_NAME IS NOT NULL"},
      // view, query, check option, security, algorithm
      {"views",
       "SELECT TABLE_NAME, VIEW_DEFINITION, CHECK_OPTION, SECURITY_TYPE, "
       "ALGORITHM FROM information_schema.VIEWS WHERE TABLE_SCHEMA = "
       "DATABASE()"},
  };
}

}  // namespace

Result<CatalogueRows> ReadMySqlCatalogue(Connection& db) {
  CatalogueRows rows;
  rows.db_type = DbType::kMySQL;
  Result<CatalogueRowSet> server =
      db.QueryRows("SELECT VERSION(), IFNULL(DATABASE(), '')");
  if (!server.ok()) {
    return server.status().WithPrefix("reading the catalogue (server): ");
  }
  if (!server->empty()) {
    rows.server_version = Field((*server)[0], 0);
    rows.scope = Field((*server)[0], 1);
  }
  const bool mariadb = rows.server_version.find("MariaDB") != std::string::npos;
  for (auto& [name, sql] : Queries(mariadb)) {
    Result<CatalogueRowSet> set = db.QueryRows(sql);
    if (!set.ok()) {
      return set.status().WithPrefix("reading the catalogue (" + name + "): ");
    }
    rows.sets.emplace(std::move(name), std::move(*set));
  }
  return rows;
}

}  // namespace quillfen::schema
