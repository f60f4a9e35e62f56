// Pieces of SQL text shared by the dialects: identifier quoting, text
// literals, case mapping, index names and the server address.
#ifndef QUILLFEN_DIALECT_SQL_TEXT_H_
#define QUILLFEN_DIALECT_SQL_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillfen::sql {

// `name` between two `quote`s, every quote inside it doubled. An empty quote
// (an uninitialised dialect) gives the name bare.
std::string Quoted(std::string_view name, std::string_view quote);

// A single-quoted text literal: every "'" doubled; with
// `backslash_escapes` (MySQL's default mode) every "\" doubled too.
std::string Literal(std::string_view value, bool backslash_escapes);

// Every letter of any script mapped to its capital / small letter, one
// character for one (text that is not valid UTF-8 passes byte by byte with
// only ASCII letters mapped).
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
// ASCII letters only.
std::string AsciiUpperCase(std::string_view text);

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

// Splits "host:port" and "[v6-address]:port" into host and port; any other
// text (a plain host, a bare v6 address) is the host with an empty port.
std::pair<std::string, std::string> SplitHostPort(std::string_view host);

// True when `id` reads as the integer 0: the empty text, anything that is
// not an optional sign followed by decimal digits, or digits all "0".
bool VersionIsZero(std::string_view id);

// The 64-bit FNV-1a hash of `text`: stable across builds and machines, so
// every run derives the same lock key or name from the same names.
uint64_t Fnv1a64(std::string_view text);

}  // namespace quillfen::sql

#endif  // QUILLFEN_DIALECT_SQL_TEXT_H_
