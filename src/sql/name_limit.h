// How long a name (of a table, a column, an index) each database keeps as
// it is written. PostgreSQL cuts a longer name short to 63 bytes with no
// more than a NOTICE, so a statement could reach another object than the
// one it names; MySQL refuses names over 64 characters. SQLite has no
// limit.
#ifndef QUILLFEN_SQL_NAME_LIMIT_H_
#define QUILLFEN_SQL_NAME_LIMIT_H_

#include <cstddef>
#include <optional>
#include <string_view>

#include "common/db_type.h"
#include "common/status.h"

namespace quillfen::sql {

struct NameLimit {
  std::size_t most;  // the longest length allowed
  bool in_bytes;     // counted in bytes (PostgreSQL), else in characters
};

// The limit of `db_type`; nullopt where there is none (SQLite).
std::optional<NameLimit> NameLimitOf(DbType db_type);

// The length of `name` as `limit` counts it: bytes, or UTF-8 characters
// (every byte that does not continue a sequence counts as one).
std::size_t NameLength(std::string_view name, const NameLimit& limit);

// OK when `name` fits the names of `db_type`; otherwise kFile with a
// message naming it and what it is (`what`: "table", "column", "index"),
// e.g. the table name "aaa...a" is 70 bytes long; PostgreSQL allows at
// most 63 bytes in a name (it would cut a longer one short)
Status CheckNameLength(DbType db_type, std::string_view what,
                       std::string_view name);

}  // namespace quillfen::sql

#endif  // QUILLFEN_SQL_NAME_LIMIT_H_
