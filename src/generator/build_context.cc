#include "generator/build_context.h"

#include <vector>

namespace quillfen {

Status StoreDirectSql(const SqlWriter& writer, const UpDown& single,
                      UpDown& target) {
  QF_ASSIGN_OR_RETURN(std::vector<std::string> statements,
                      writer.ReturnQuery(single));
  std::string sql;
  for (size_t i = 0; i < statements.size(); ++i) {
    if (i > 0) sql += "; ";
    sql += (statements)[i];
  }
  target.Sql = std::move(sql);
  return Status::Ok();
}

}  // namespace quillfen
