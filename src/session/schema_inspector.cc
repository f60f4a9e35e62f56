// The session's inspector: its database's, over its connection.
#include "session/schema_inspector.h"

#include <algorithm>
#include <cstdlib>

#include "session/session.h"

namespace quillfen {

// Counts a table's rows without reading a large one to its end, and hands out the inspector bound
// to the session's open connection and its writer.
Result<TableRows> CountRowsUpTo(Connection& db, const std::string& table,
                                long long limit) {
  QF_ASSIGN_OR_RETURN(
      std::optional<std::string> n,
      db.QueryValue("SELECT COUNT(*) FROM (SELECT 1 FROM " + table + " LIMIT " +
                    std::to_string(limit + 1) + ") AS rows_seen"));
  const long long count = std::strtoll(n.value_or("0").c_str(), nullptr, 10);
  // With a limit of 100, a count of 101 gives 100 rows and more set; exactly 100 leaves it false.
  return TableRows{std::min(count, limit), false, count > limit};
}

Result<std::unique_ptr<SchemaInspector>> SqlSession::Inspector() {
  if (Db == nullptr) return NotConnected();
  return traits_.inspector(*Db, *writer_);
}

}  // namespace quillfen
