// The names of indexes, derived from their columns.
#ifndef QUILLFEN_SQL_INDEX_NAME_H_
#define QUILLFEN_SQL_INDEX_NAME_H_

#include <string>
#include <string_view>
#include <vector>

namespace quillfen::sql {

// The longest index name the generator writes: PostgreSQL cuts longer names
// short without a word (so two indexes could end up with one name), MySQL
// refuses names longer than 64.
inline constexpr size_t kMaxIndexName = 63;

// The index name for the column texts `field` (as passed to the index
// builders: quoted, with a trailing blank): the texts sorted in byte order
// and joined with "_", then prefix "_" joined "_" suffix, lower-cased, with
// every `quote` and every blank removed and leading and trailing "_"
// stripped. The order of `field` does not matter.
std::string IndexName(const std::vector<std::string>& field,
                      std::string_view prefix, std::string_view suffix,
                      std::string_view quote);

// The index name as it goes into a statement: bare when it is empty or an
// ordinary name (ASCII small letters, digits and "_", or non-ASCII
// characters, not starting with a digit), otherwise quoted, so a column
// name holding ";" or "-" cannot break the statement. With an empty quote
// it always stays bare.
std::string IndexNameInStatement(std::string_view name, std::string_view quote);

}  // namespace quillfen::sql

#endif  // QUILLFEN_SQL_INDEX_NAME_H_
