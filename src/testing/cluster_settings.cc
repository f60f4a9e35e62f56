#include "testing/cluster_settings.h"

#include <cstdlib>

namespace quillfen::testing {
namespace {

std::string Env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? v : "";
}

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t comma; (comma = text.find(',', start)) != std::string::npos;
       start = comma + 1) {
    parts.push_back(text.substr(start, comma - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

bool AnyEmpty(const std::vector<std::string>& values) {
  for (const std::string& v : values) {
    if (v.empty()) return true;
  }
  return false;
}

}  // namespace

ServerSettings GaleraSettings::Node(size_t index) const {
  return {Server::kMariaDb, "mysql", host, ports.at(index), user,
          password,         database};
}

ServerSettings PostgresClusterSettings::Primary() const {
  return {Server::kPostgres, "postgres", host, primary_port, user,
          password,          database};
}

ServerSettings PostgresClusterSettings::Standby() const {
  return {Server::kPostgres, "postgres", host, standby_port, user,
          password,          database};
}

std::optional<GaleraSettings> GaleraFromEnv() {
  return GaleraFromVariables(Env);
}

std::optional<GaleraSettings> GaleraFromVariables(
    const std::function<std::string(const std::string&)>& lookup) {
  const std::string p = "QUILLFEN_TEST_GALERA_";
  GaleraSettings s{lookup(p + "HOST"), SplitCommas(lookup(p + "PORTS")),
                   lookup(p + "USER"), lookup(p + "PASSWORD"),
                   lookup(p + "DB")};
  if (AnyEmpty({s.host, s.user, s.database}) || s.ports.size() != 3 ||
      AnyEmpty(s.ports)) {
    return std::nullopt;
  }
  return s;
}

std::optional<PostgresClusterSettings> PostgresClusterFromEnv() {
  return PostgresClusterFromVariables(Env);
}

std::optional<PostgresClusterSettings> PostgresClusterFromVariables(
    const std::function<std::string(const std::string&)>& lookup) {
  const std::string p = "QUILLFEN_TEST_PG_";
  PostgresClusterSettings s{
      lookup(p + "CLUSTER_HOST"),     lookup(p + "PRIMARY_PORT"),
      lookup(p + "STANDBY_PORT"),     lookup(p + "CLUSTER_USER"),
      lookup(p + "CLUSTER_PASSWORD"), lookup(p + "CLUSTER_DB")};
  if (AnyEmpty({s.host, s.primary_port, s.standby_port, s.user, s.database}))
    return std::nullopt;
  return s;
}

}  // namespace quillfen::testing
