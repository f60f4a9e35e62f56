// Checks of resolved settings that concern more than one source.
#ifndef QUILLFEN_CLI_SETTING_CHECKS_H_
#define QUILLFEN_CLI_SETTING_CHECKS_H_

#include <string>
#include <string_view>

#include "common/db_type.h"
#include "common/status.h"

namespace quillfen::cli {

// The database type the resolved DbType `word` names (kDatabases).
// `source` is where it came from: "-dbType", a variable, "the
// configuration file" (read from `file_name`) or "" for the default. Fails
// for any other word with "invalid value \"<word>\" for <where>: mysql,
// mariadb, postgres, postgresql, pg, sqlite3 or sqlite expected": kFlags,
// the usage listing after it, for the flag; kUsage for a variable and for
// the file ("for DbType in quillfen.conf.json").
Result<DbType> DbTypeSetting(const std::string& word, const std::string& source,
                             std::string_view file_name,
                             std::string_view argv0);

// A TLS mode: "" (the client's default), disable, prefer, require,
// verify-ca, verify-full, and for PostgreSQL libpq's allow. Fails (kUsage)
// for another word: "invalid TLS mode \"<mode>\": disable, prefer, require,
// verify-ca or verify-full".
Status CheckSslMode(const std::string& mode, DbType type);

// Lists of hosts or ports ("a,b", "5432,5433") are PostgreSQL's, with one
// port for all or one per host and no empty entry; SQLite ignores them.
// Fails (kUsage) saying which rule a list breaks.
Status CheckServerLists(const std::string& hosts, const std::string& ports,
                        DbType type);

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_SETTING_CHECKS_H_
