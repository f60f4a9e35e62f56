// A database URL, as pipelines and containers pass one:
//   postgres://USER:PASSWORD@HOST:PORT/NAME?sslmode=...&sslrootcert=...
//   postgresql://...      (the same)
//   mysql://USER:PASSWORD@HOST:PORT/NAME?sslmode=...  (mariadb:// the same)
//   sqlite:PATH, sqlite3:PATH  (PATH taken verbatim, relative or absolute)
// Every part but the scheme may be left out ("postgres:///shop",
// "mysql://app@db"); percent-escapes in the user and the password are
// decoded; a host may be an IPv6 address in brackets ("[::1]:5432").
#ifndef QUILLFEN_CLI_DATABASE_URL_H_
#define QUILLFEN_CLI_DATABASE_URL_H_

#include <string>
#include <string_view>

#include "common/status.h"

namespace quillfen::cli {

struct DatabaseUrl {
  std::string db_type;  // the DbType setting: "postgres", "mysql", "sqlite3"
  std::string host;     // without brackets
  std::string port;
  std::string user;
  std::string password;
  std::string name;  // the database, or for SQLite the file
  std::string ssl_mode;
  std::string ssl_root_cert;
};

// Parses `url`. Fails (kUsage) naming the problem for an unknown scheme, a
// malformed part, a bad percent-escape, a port that is no number from 1 to
// 65535 or a query parameter other than sslmode and sslrootcert; the
// message shows the URL with its password masked (Masked), never the
// password.
Result<DatabaseUrl> ParseDatabaseUrl(std::string_view url);

// `url` with the password of its user part replaced by "****".
std::string Masked(std::string_view url);

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_DATABASE_URL_H_
