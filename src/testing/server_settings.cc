/*
 * Turns variables into connection settings for the test servers and tells whether a missing server
 * must fail a test. The environment and an env file take the same path through
 * ServerFromVariables, with Env as the lookup for the former. An unset variable and an empty one
 * count as the same.
 */
#include "testing/server_settings.h"

#include <cstdlib>

namespace quillfen::testing {
namespace {

std::string Env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? v : "";
}

}  // namespace

std::optional<ServerSettings> ServerFromEnv(Server server) {
  return ServerFromVariables(server, Env);
}

std::optional<ServerSettings> ServerFromVariables(
    Server server,
    const std::function<std::string(const std::string&)>& lookup) {
  if (server == Server::kSqlite) {
    return ServerSettings{server, "sqlite3", "", "", "", "", ""};
  }
  std::string p =
      server == Server::kMariaDb ? "QUILLFEN_TEST_MYSQL_" : "QUILLFEN_TEST_PG_";
  // The values follow the field order of ServerSettings, so the two must change together. For
  // PostgreSQL the port comes from QUILLFEN_TEST_PG_PORT.
  ServerSettings s{server,
                   server == Server::kMariaDb ? "mysql" : "postgres",
                   lookup(p + "HOST"),
                   lookup(p + "PORT"),
                   lookup(p + "USER"),
                   lookup(p + "PASSWORD"),
                   lookup(p + "DB")};
  // An empty password is accepted.
  if (s.host.empty() || s.port.empty() || s.user.empty() || s.database.empty())
    return std::nullopt;
  return s;
}

std::optional<TlsFiles> TlsFilesFromEnv() {
  TlsFiles files{Env("QUILLFEN_TEST_TLS_CA"),
                 Env("QUILLFEN_TEST_TLS_OTHER_CA")};
  if (files.ca.empty() || files.other_ca.empty()) return std::nullopt;
  return files;
}

bool ServersRequired() {
  // The match is exact: CI=1 does not count.
  return Env("QUILLFEN_REQUIRE_SERVERS") == "1" || Env("CI") == "true";
}

std::string ServerName(Server server) {
  switch (server) {
    case Server::kSqlite:
      return "SQLite";
    case Server::kMariaDb:
      return "MariaDB";
    case Server::kPostgres:
      return "PostgreSQL";
  }
  return "";
}

// GoogleTest builds test names from these, so they must be unique and hold only letters, digits
// and underscores.
std::string ServerParamName(const ::testing::TestParamInfo<Server>& info) {
  return ServerName(info.param);
}

std::string StatementPrefix(Server server) {
  switch (server) {
    case Server::kSqlite:
      return "SQLite3---";
    case Server::kMariaDb:
      return "MySQL---";
    case Server::kPostgres:
      return "Postgres---";
  }
  return "";
}

}  // namespace quillfen::testing
