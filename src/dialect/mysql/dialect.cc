#include "dialect/mysql/dialect.h"
#include "platform/secrets.h"

#include "dialect/sql_text.h"

namespace quillfen {

MySQLStruct::MySQLStruct(const Catalogue& catalogue, Console& console)
    : SqlDialect({"MySQL---", "`", &catalogue.MySQLSupportedDataTypes(),
                  /*backslash_escapes=*/true},
                 console) {}

ConnectParams MySQLStruct::ConnectParamsFor(const Config& c) {
  auto [host, host_port] = sql::SplitHostPort(c.DbHostname);
  return ConnectParams{host, host_port.empty() ? c.DbPort : host_port,
                       c.DbUsername, c.DbPassword, c.DbName};
}

Result<std::unique_ptr<Connection>> MySQLStruct::Open(const Config& c,
                                                      bool read_only) const {
  ConnectParams p = ConnectParamsFor(c);
  p.read_only = read_only;
  Result<std::unique_ptr<Connection>> opened = OpenMariaDb(p);
  WipeSecret(p.password);
  return opened;
}

}  // namespace quillfen
