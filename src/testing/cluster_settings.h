// Connection settings of the throwaway clusters that scripts/db_clusters.sh
// starts (and scripts/test.sh exports), read from the environment:
//   QUILLFEN_TEST_GALERA_HOST, _PORTS (nodes 1,2,3), _USER, _PASSWORD, _DB
//   QUILLFEN_TEST_PG_CLUSTER_HOST, _USER, _PASSWORD, _DB,
//   QUILLFEN_TEST_PG_PRIMARY_PORT, QUILLFEN_TEST_PG_STANDBY_PORT
// As with the single servers, a missing cluster skips the test on a
// developer's machine and fails it where ServersRequired().
#ifndef QUILLFEN_TESTING_CLUSTER_SETTINGS_H_
#define QUILLFEN_TESTING_CLUSTER_SETTINGS_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testing/server_settings.h"

namespace quillfen::testing {

// A MariaDB Galera cluster of three nodes on one host.
struct GaleraSettings {
  std::string host;
  std::vector<std::string> ports;  // the SQL ports of nodes 1, 2 and 3
  std::string user;
  std::string password;
  std::string database;

  // Settings of node `index` (0, 1 or 2) as a MariaDB server.
  ServerSettings Node(size_t index) const;
};

// A PostgreSQL primary and its streaming hot standby on one host.
struct PostgresClusterSettings {
  std::string host;
  std::string primary_port;
  std::string standby_port;
  std::string user;
  std::string password;
  std::string database;

  ServerSettings Primary() const;
  ServerSettings Standby() const;
};

// Nullopt when a variable is missing or empty, or when the port list does
// not name exactly three ports.
std::optional<GaleraSettings> GaleraFromEnv();
std::optional<GaleraSettings> GaleraFromVariables(
    const std::function<std::string(const std::string&)>& lookup);
// Nullopt when a variable is missing or empty.
std::optional<PostgresClusterSettings> PostgresClusterFromEnv();
std::optional<PostgresClusterSettings> PostgresClusterFromVariables(
    const std::function<std::string(const std::string&)>& lookup);

}  // namespace quillfen::testing

// In a test body: binds `var` to the cluster's settings, or skips / fails
// as QF_REQUIRE_SERVER does. `from_env` is GaleraFromEnv or
// PostgresClusterFromEnv; `what` names the cluster in the message.
#define QF_REQUIRE_CLUSTER(var, from_env, what)                  \
  auto var##_opt = ::quillfen::testing::from_env();              \
  if (!var##_opt) {                                              \
    if (::quillfen::testing::ServersRequired()) {                \
      FAIL() << what << " settings missing from the environment" \
             << " (scripts/db_clusters.sh writes them)";         \
    }                                                            \
    GTEST_SKIP() << what << " not configured";                   \
  }                                                              \
  const auto& var = *var##_opt

#define QF_REQUIRE_GALERA(var) \
  QF_REQUIRE_CLUSTER(var, GaleraFromEnv, "Galera cluster")
#define QF_REQUIRE_POSTGRES_CLUSTER(var) \
  QF_REQUIRE_CLUSTER(var, PostgresClusterFromEnv, "PostgreSQL primary/standby")

#endif  // QUILLFEN_TESTING_CLUSTER_SETTINGS_H_
