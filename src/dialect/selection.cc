/*
 * Turns the configured database type into a session. A word is mapped to a kind, the kind to a
 * newly made session object, and setDB then connects it through Init before handing it over.
 */
#include "dialect/mig_interface.h"
#include "dialect/mysql/dialect.h"
#include "dialect/postgres/dialect.h"
#include "dialect/sqlite/dialect.h"

namespace quillfen {
namespace {

enum class Kind { kMySQL, kPostgres, kSQLite };

// Exact, case-sensitive words; everything else is MySQL.
Kind KindOf(const std::string& db_type) {
  if (db_type == "postgres") return Kind::kPostgres;
  if (db_type == "sqlite3") return Kind::kSQLite;
  return Kind::kMySQL;
}

}  // namespace

// Returns a session that is not connected yet; the caller owns it, and must keep the catalogue and
// console alive for as long as it is used.
std::unique_ptr<MigInterface> NewDialect(const std::string& db_type,
                                         const Catalogue& catalogue,
                                         Console& console) {
  switch (KindOf(db_type)) {
    case Kind::kPostgres:
      return std::make_unique<PostgresStruct>(catalogue, console);
    case Kind::kSQLite:
      return std::make_unique<SQLiteStruct>(catalogue, console);
    case Kind::kMySQL:
      break;
  }
  return std::make_unique<MySQLStruct>(catalogue, console);
}

Result<std::unique_ptr<MigInterface>> setDB(const Config& config,
                                            const Catalogue& catalogue,
                                            Console& console) {
  std::unique_ptr<MigInterface> mi =
      NewDialect(config.DbType, catalogue, console);
  // If Init fails, its error is returned and the half-made session is destroyed here.
  QF_RETURN_IF_ERROR(mi->Init(config));
  return mi;
}

}  // namespace quillfen
