/*
 * Translates one operation to SQL text, joining the statements in a local string first, so the
 * target section changes only after the writer has succeeded.
 */
#include "generator/build_context.h"

#include <vector>

namespace quillfen {

Status StoreDirectSql(const SqlWriter& writer, const UpDown& single,
                      UpDown& target) {
  Result<std::vector<std::string>> statements = writer.ReturnQuery(single);
  if (!statements.ok()) return statements.status();
  std::string sql;
  for (size_t i = 0; i < statements->size(); ++i) {
    if (i > 0) sql += "; ";
    sql += (*statements)[i];
  }
  target.Sql = std::move(sql);
  return Status::Ok();
}

}  // namespace quillfen
