// The kinds of database a run talks to, and what each one is: one row per
// database in kDatabases, read by every layer that needs to know (the
// settings, the SQL writers, the sessions, the client libraries). A new
// database is its own files in sql/, session/ and dbclient/ plus one row.
#ifndef QUILLFEN_COMMON_DB_TYPE_H_
#define QUILLFEN_COMMON_DB_TYPE_H_

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/ascii.h"

namespace quillfen {

enum class DbType { kMySQL, kPostgres, kSQLite };

// The fixed facts of one kind of database.
struct DbFacts {
  DbType type;
  // The words that name it (the DbType setting, -dbType, "list dt WORD"),
  // its setting's own word first; "" fills the row.
  std::array<std::string_view, 3> words;
  std::string_view display_name;  // as messages name it: "PostgreSQL"
  std::string_view type_table;    // its data-type table: "SQLite3"
  std::string_view quote;         // the identifier quote
  // The longest name (of a table, a column, an index) the database keeps
  // as written, counted in bytes or in characters; 0 for no limit.
  std::size_t name_limit;
  bool name_limit_in_bytes;
  // A longer name is cut short (with no more than a notice), not refused.
  bool cuts_long_names;
  bool rolls_back_schema_changes;  // DDL inside a transaction rolls back
  // A server: host, port, user and password apply (SQLite is a file).
  bool has_server;
  // -h and -port may list several servers, tried in turn.
  bool server_lists;
  std::string_view standard_port;  // "" without a server
  // The URL schemes that name it; "" fills the row.
  std::array<std::string_view, 2> url_schemes;
  bool url_authority;  // "//" and a server part follow the scheme
  // Printed before every statement a session runs: "Postgres---".
  std::string_view console_prefix;
  // The client library opened at run time, and its name in messages; ""
  // for one linked in.
  std::string_view client_library;
  std::string_view client_name;
  // Where an index name must be unique, as messages say it: "per schema";
  // "" where it is per table (its DROP INDEX names the table).
  std::string_view index_names;
  // A run may keep to one schema of the database (-schema): its search
  // path and its history, checksum and lock tables there.
  bool run_schemas;
};

inline constexpr std::array<DbFacts, 3> kDatabases = {{
    {DbType::kMySQL,
     {"mysql", "mariadb", ""},
     "MySQL",
     "MySQL",
     "`",
     64,
     false,
     false,
     false,
     true,
     false,
     "3306",
     {"mysql", "mariadb"},
     true,
     "MySQL---",
     "libmariadb.so.3",
     "MariaDB",
     "",
     false},
    {DbType::kPostgres,
     {"postgres", "postgresql", "pg"},
     "PostgreSQL",
     "PostgreSQL",
     "\"",
     63,  // NAMEDATALEN - 1
     true,
     true,
     true,
     true,
     true,
     "5432",
     {"postgres", "postgresql"},
     true,
     "Postgres---",
     "libpq.so.5",
     "PostgreSQL",
     "per schema",
     true},
    {DbType::kSQLite,
     {"sqlite3", "sqlite", ""},
     "SQLite",
     "SQLite3",
     "\"",
     0,
     false,
     false,
     true,
     false,
     false,
     "",
     {"sqlite", "sqlite3"},
     false,
     "SQLite3---",
     "",
     "SQLite",
     "per database",
     false},
}};

constexpr const DbFacts& FactsOf(DbType type) {
  for (const DbFacts& f : kDatabases) {
    if (f.type == type) return f;
  }
  return kDatabases[0];
}

// The database type one of the rows' words names, in any letter case;
// nullopt for any other word, the empty one included.
constexpr std::optional<DbType> ParseDbType(std::string_view word) {
  if (word.empty()) return std::nullopt;
  for (const DbFacts& f : kDatabases) {
    for (std::string_view w : f.words) {
      if (EqualsIgnoreAsciiCase(w, word)) return f.type;
    }
  }
  return std::nullopt;
}

// The setting's own word for `type`: "mysql", "postgres" or "sqlite3".
constexpr std::string_view DbTypeName(DbType type) {
  return FactsOf(type).words[0];
}

// Every word that names a database, in the rows' order, for messages:
// "mysql, mariadb, postgres, postgresql, pg, sqlite3 or sqlite".
std::string DbTypeWordList();

}  // namespace quillfen

#endif  // QUILLFEN_COMMON_DB_TYPE_H_
