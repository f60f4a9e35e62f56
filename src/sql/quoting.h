// Names and values as they go into SQL text.
#ifndef QUILLFEN_SQL_QUOTING_H_
#define QUILLFEN_SQL_QUOTING_H_

#include <string>
#include <string_view>

namespace quillfen::sql {

// `name` between two `quote`s, every quote inside it doubled. An empty quote
// (names written bare, as direct-SQL storage writes them) gives the name
// bare.
std::string Quoted(std::string_view name, std::string_view quote);

// A single-quoted text literal: every "'" doubled; with
// `backslash_escapes` (MySQL's default mode) every "\" doubled too.
std::string Literal(std::string_view value, bool backslash_escapes);

}  // namespace quillfen::sql

#endif  // QUILLFEN_SQL_QUOTING_H_
