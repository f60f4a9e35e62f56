#include "dialect/postgres/dialect.h"
#include "platform/secrets.h"

#include "dialect/sql_text.h"

namespace quillfen {

PostgresStruct::PostgresStruct(const Catalogue& catalogue, Console& console)
    : SqlDialect(
          {"Postgres---", "\"", &catalogue.PostgreSQLSupportedDataTypes(),
           /*backslash_escapes=*/false},
          console) {}

ConnectParams PostgresStruct::ConnectParamsFor(const Config& c) {
  auto [host, host_port] = sql::SplitHostPort(c.DbHostname);
  std::string port = host_port;
  if (port.empty())
    port = c.DbPort == "3306" || c.DbPort.empty() ? "5432" : c.DbPort;
  return ConnectParams{host, port, c.DbUsername, c.DbPassword, c.DbName};
}

Result<std::unique_ptr<Connection>> PostgresStruct::Open(const Config& c,
                                                         bool read_only) const {
  ConnectParams p = ConnectParamsFor(c);
  p.read_only = read_only;
  Result<std::unique_ptr<Connection>> opened = OpenPostgres(p);
  WipeSecret(p.password);
  return opened;
}

}  // namespace quillfen
