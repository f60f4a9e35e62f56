// Stored SQL read into changes: with PostgreSQL's grammar on PostgreSQL,
// with token rules on MySQL and SQLite.
#ifndef QUILLFEN_LINT_SQL_CHANGES_H_
#define QUILLFEN_LINT_SQL_CHANGES_H_

#include <cstddef>
#include <string_view>

#include "common/db_type.h"
#include "lint/change.h"

namespace quillfen::lint {

struct SqlChanges {
  Changes changes;
  // How many statements the text holds (also those that change nothing).
  std::size_t statements = 0;
};

// Text the grammar refuses gives one kUnparsed change and no statement
// count beyond 1.
SqlChanges PostgresChanges(std::string_view sql);
// `db_type` is kMySQL or kSQLite.
SqlChanges TokenChanges(std::string_view sql, DbType db_type);

}  // namespace quillfen::lint

#endif  // QUILLFEN_LINT_SQL_CHANGES_H_
