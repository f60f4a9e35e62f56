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

// True when a column default stands in SQL as it is typed: a number
// (optional "+" or "-", ASCII digits, optionally "." and more digits) or
// one of true, false, null and current_timestamp in any ASCII letter case.
// Every other value is to be written as a Literal, so it cannot change
// what the statement does.
bool IsPlainDefault(std::string_view value);

}  // namespace quillfen::sql

#endif  // QUILLFEN_SQL_QUOTING_H_
