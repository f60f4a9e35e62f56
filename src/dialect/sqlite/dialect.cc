#include "dialect/sqlite/dialect.h"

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

Result<std::unique_ptr<Connection>> SQLiteStruct::Open(const Config& c) const {
  return OpenSqlite(ConnectParamsFor(c));
}

}  // namespace quillfen
