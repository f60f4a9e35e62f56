// The kind of database a run talks to.
#ifndef QUILLFEN_COMMON_DB_TYPE_H_
#define QUILLFEN_COMMON_DB_TYPE_H_

#include <string_view>

namespace quillfen {

enum class DbType { kMySQL, kPostgres, kSQLite };

// The DbType setting: exactly "postgres" or "sqlite3" (case-sensitive);
// every other word, the empty one too, names MySQL.
constexpr DbType DbTypeOf(std::string_view setting) {
  if (setting == "postgres") return DbType::kPostgres;
  if (setting == "sqlite3") return DbType::kSQLite;
  return DbType::kMySQL;
}

// The setting's word for `type`: "mysql", "postgres" or "sqlite3".
constexpr std::string_view DbTypeName(DbType type) {
  switch (type) {
    case DbType::kMySQL:
      return "mysql";
    case DbType::kPostgres:
      return "postgres";
    case DbType::kSQLite:
      return "sqlite3";
  }
  return "mysql";
}

}  // namespace quillfen

#endif  // QUILLFEN_COMMON_DB_TYPE_H_
