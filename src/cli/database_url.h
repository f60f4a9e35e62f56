// A database URL, as pipelines, containers and applications pass one:
//   postgres://USER:PASSWORD@HOST:PORT/NAME?PARAMETERS  (postgresql:// the
//     same), read by libpq's own parser: host lists
//     ("postgres://u@h1:5432,h2:5433/db"), "?host=/run/postgresql" and
//     every parameter libpq takes;
//   mysql://USER:PASSWORD@HOST:PORT/NAME?sslmode=...&sslrootcert=...
//     (mariadb:// the same), read as RFC 3986 has it, other parameters
//     ignored;
//   sqlite:PATH, sqlite3:PATH  (PATH taken verbatim, relative or absolute).
// The scheme is read in any letter case. Every part but the scheme may be
// left out ("postgres:///shop", "mysql://app@db"); every part is
// percent-decoded; a host may be an IPv6 address in brackets
// ("[::1]:5432"). An "@" in the user part before the last one before the
// host is part of the password ("mysql://app:a@b@db" has the password
// "a@b").
#ifndef QUILLFEN_CLI_DATABASE_URL_H_
#define QUILLFEN_CLI_DATABASE_URL_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/db_type.h"
#include "common/secret.h"
#include "common/status.h"
#include "dbclient/postgres_uri.h"

namespace quillfen::cli {

struct DatabaseUrl {
  DbType db_type = DbType::kMySQL;
  std::string host;  // without brackets; PostgreSQL: maybe a list
  std::string port;  // PostgreSQL: maybe a list, one entry per host
  std::string user;
  Secret password;
  std::string name;  // the database, or for SQLite the file
  std::string ssl_mode;
  std::string ssl_root_cert;
  // PostgreSQL: the further libpq options the URL sets (application_name,
  // connect_timeout, options, target_session_attrs, ...), to be passed on
  // to the connection as they stand.
  std::vector<PostgresOption> options;
  // MySQL/MariaDB: the query parameters read past (all but sslmode and
  // sslrootcert), by name, each once, in the URL's order.
  std::vector<std::string> ignored_parameters;
  // Not OK when the query parameters cannot be used (libpq refuses one, or
  // they do not parse): the parts before them still count, so that the
  // actions that do not connect can go on, and those that connect refuse
  // with this (kUsage).
  Status parameter_problem;
};

// Parses `url`. Fails (kUsage) naming the problem for an unknown scheme or
// none, a malformed part, a bad percent-escape, a port that is no number
// from 1 to 65535, and an "@" after the host (the sign of a user name or
// password that holds an unescaped "/", "?" or "#", which would otherwise
// be read as part of the host, the database or a parameter); problems of
// the query parameters alone do not fail it (DatabaseUrl::parameter_problem).
// Fails (kDatabase) when a postgres:// URL needs the PostgreSQL client
// library and it cannot be loaded. No message shows the password: the URL
// is shown masked (Masked), and nothing is quoted from it besides.
Result<DatabaseUrl> ParseDatabaseUrl(std::string_view url);

// `url` with everything between the user name and the last "@" replaced by
// "****" (for text without "://", everything before the last "@" but a
// leading "word:"), and the value of every query parameter whose name holds
// "password" too, whatever else the text holds.
std::string Masked(std::string_view url);

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_DATABASE_URL_H_
