// The session's inspector: its database's, over its connection.
#include "session/schema_inspector.h"

#include "session/session.h"

namespace quillfen {

Result<std::unique_ptr<SchemaInspector>> SqlSession::Inspector() {
  if (Db == nullptr) return NotConnected();
  return traits_.inspector(*Db, *writer_);
}

}  // namespace quillfen
