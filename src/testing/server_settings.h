// Connection settings of the throwaway servers that scripts/test.sh starts,
// read from the environment:
//   QUILLFEN_TEST_MYSQL_HOST, _PORT, _USER, _PASSWORD, _DB
//   QUILLFEN_TEST_PG_HOST,    _PORT, _USER, _PASSWORD, _DB
// When a server's settings are missing the test is skipped on a developer's
// machine, but fails when QUILLFEN_REQUIRE_SERVERS=1 or CI=true (the test
// script sets the former), so CI never passes without the servers.
#ifndef QUILLFEN_TESTING_SERVER_SETTINGS_H_
#define QUILLFEN_TESTING_SERVER_SETTINGS_H_

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace quillfen::testing {

enum class Server { kSqlite, kMariaDb, kPostgres };

struct ServerSettings {
  Server server;
  std::string db_type;  // "sqlite3", "mysql", "postgres"
  std::string host;
  std::string port;
  std::string user;
  std::string password;
  std::string database;  // for SQLite a file path chosen by the test
};

// Settings of a server, or nullopt when the environment names none.
std::optional<ServerSettings> ServerFromEnv(Server server);
// The same from the variables `lookup` gives ("" for a missing one), such as
// those of an env file that scripts/db_servers.sh wrote.
std::optional<ServerSettings> ServerFromVariables(
    Server server,
    const std::function<std::string(const std::string&)>& lookup);

// The CA files of the TLS the test servers offer:
//   QUILLFEN_TEST_TLS_CA        the CA that signed the servers' certificate
//                               (for IP:127.0.0.1 only, not "localhost")
//   QUILLFEN_TEST_TLS_OTHER_CA  a CA of the same name that signed nothing
struct TlsFiles {
  std::string ca;
  std::string other_ca;
};
// Nullopt when the environment names them not.
std::optional<TlsFiles> TlsFilesFromEnv();
// True when a missing server must fail the test.
bool ServersRequired();
// Display name for test case names: "SQLite", "MariaDB", "PostgreSQL".
std::string ServerName(Server server);
// The name of a test case run on `info.param` (ServerName).
std::string ServerParamName(const ::testing::TestParamInfo<Server>& info);
// Every server, for INSTANTIATE_TEST_SUITE_P.
inline auto AllServers() {
  return ::testing::Values(Server::kSqlite, Server::kMariaDb,
                           Server::kPostgres);
}
// What the session prints before each statement it runs on `server`:
// "SQLite3---", "MySQL---", "Postgres---".
std::string StatementPrefix(Server server);

}  // namespace quillfen::testing

// In a test body: binds `var` to the server's settings, or skips / fails.
#define QF_REQUIRE_SERVER(var, server)                           \
  auto var##_opt = ::quillfen::testing::ServerFromEnv(server);   \
  if (!var##_opt) {                                              \
    if (::quillfen::testing::ServersRequired()) {                \
      FAIL() << ::quillfen::testing::ServerName(server)          \
             << " server settings missing from the environment"; \
    }                                                            \
    GTEST_SKIP() << ::quillfen::testing::ServerName(server)      \
                 << " server not configured";                    \
  }                                                              \
  const ::quillfen::testing::ServerSettings& var = *var##_opt

// In a test body: binds `var` to the test servers' TlsFiles, or skips /
// fails as QF_REQUIRE_SERVER does.
#define QF_REQUIRE_TLS_FILES(var)                                    \
  auto var##_opt = ::quillfen::testing::TlsFilesFromEnv();           \
  if (!var##_opt) {                                                  \
    if (::quillfen::testing::ServersRequired()) {                    \
      FAIL() << "the test servers' CA files are missing from the "   \
                "environment (QUILLFEN_TEST_TLS_CA, _OTHER_CA)";     \
    }                                                                \
    GTEST_SKIP() << "the test servers' CA files are not configured"; \
  }                                                                  \
  const ::quillfen::testing::TlsFiles& var = *var##_opt

#endif  // QUILLFEN_TESTING_SERVER_SETTINGS_H_
