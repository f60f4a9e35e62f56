// The kind of database a run talks to.
#ifndef QUILLFEN_COMMON_DB_TYPE_H_
#define QUILLFEN_COMMON_DB_TYPE_H_

#include <array>
#include <optional>
#include <string_view>

#include "common/ascii.h"

namespace quillfen {

enum class DbType { kMySQL, kPostgres, kSQLite };

struct DbTypeWord {
  std::string_view word;
  DbType type;
};

// The words that name a database type (the DbType setting, -dbType, "list
// dt WORD"), in the order messages and the shell completion list them.
inline constexpr std::array<DbTypeWord, 7> kDbTypeWords = {{
    {"mysql", DbType::kMySQL},
    {"mariadb", DbType::kMySQL},
    {"postgres", DbType::kPostgres},
    {"postgresql", DbType::kPostgres},
    {"pg", DbType::kPostgres},
    {"sqlite3", DbType::kSQLite},
    {"sqlite", DbType::kSQLite},
}};

// The same, for messages.
inline constexpr std::string_view kDbTypeWordList =
    "mysql, mariadb, postgres, postgresql, pg, sqlite3 or sqlite";

// The database type one of kDbTypeWords names, in any letter case; nullopt
// for any other word, the empty one included.
constexpr std::optional<DbType> ParseDbType(std::string_view word) {
  for (const DbTypeWord& w : kDbTypeWords) {
    if (EqualsIgnoreAsciiCase(w.word, word)) return w.type;
  }
  return std::nullopt;
}

// The setting's own word for `type`: "mysql", "postgres" or "sqlite3".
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
