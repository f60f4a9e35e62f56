#include "dialect/sqlite/dialect.h"
#include "platform/secrets.h"

namespace quillfen {

SQLiteStruct::SQLiteStruct(const Catalogue& catalogue, Console& console)
    : SqlDialect({"SQLite3---", "\"", &catalogue.SQLite3SupportedDataTypes(),
                  /*backslash_escapes=*/false},
                 console) {}

ConnectParams SQLiteStruct::ConnectParamsFor(const Config& c) {
  ConnectParams p;
  p.database = c.DbName;
  return p;
}

Result<std::unique_ptr<Connection>> SQLiteStruct::Open(const Config& c,
                                                       bool read_only) const {
  ConnectParams p = ConnectParamsFor(c);
  p.read_only = read_only;
  Result<std::unique_ptr<Connection>> opened = OpenSqlite(p);
  WipeSecret(p.password);
  return opened;
}

}  // namespace quillfen
