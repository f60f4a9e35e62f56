// The session's inspector: its database's, over its connection.
#include "dialect/schema_inspector.h"

#include "dialect/session.h"

namespace quillfen {

Result<std::unique_ptr<SchemaInspector>> SqlSession::Inspector() {
  if (Db == nullptr) return NotConnected();
  switch (traits_.db_type) {
    case DbType::kPostgres:
      return NewPostgresInspector(*Db, *writer_);
    case DbType::kSQLite:
      return NewSqliteInspector(*Db, *writer_);
    case DbType::kMySQL:
      break;
  }
  return NewMySqlInspector(*Db, *writer_);
}

}  // namespace quillfen
