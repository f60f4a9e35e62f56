// A small lexer for the SQL texts catalogues hand back (SQLite's CREATE
// statements, MySQL's view definitions): enough to find clauses, skip
// string literals and comments and take pieces of the text as they stand.
// It checks no grammar.
#ifndef QUILLFEN_SCHEMA_SQL_TOKENS_H_
#define QUILLFEN_SCHEMA_SQL_TOKENS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::schema {

struct SqlToken {
  enum class Kind {
    kWord,        // a keyword or bare name: letters, digits, _, $, non-ASCII
    kQuotedName,  // "name", `name` or [name]
    kString,      // 'text'
    kNumber,      // 12, 1.5, .5e3
    kSymbol,      // any other single byte: ( ) , . ; = ...
  };
  Kind kind;
  std::size_t begin;  // byte offsets of the token in the text
  std::size_t end;
};

// The tokens of `text`, white space and comments (-- to the line end, /* to
// */) left out. With `backslash_escapes` (MySQL) a backslash inside a string
// literal escapes the byte after it. An unterminated literal or quoted name
// runs to the end of the text.
std::vector<SqlToken> TokenizeSql(std::string_view text,
                                  bool backslash_escapes = false);

// The token's bytes in `text`.
std::string_view TokenText(std::string_view text, const SqlToken& token);

// The name a word or quoted-name token stands for: a quoted one without its
// quotes, a doubled quote inside it made single.
std::string NameOf(std::string_view text, const SqlToken& token);

// True when `token` is the word `word`, in any ASCII letter case.
bool IsWord(std::string_view text, const SqlToken& token,
            std::string_view word);

// True when `token` is the one-byte symbol `symbol`.
bool IsSymbol(std::string_view text, const SqlToken& token, char symbol);

// The index of the ")" that closes the "(" at tokens[open]; tokens.size()
// when it is never closed.
std::size_t ClosingParenthesis(std::string_view text,
                               const std::vector<SqlToken>& tokens,
                               std::size_t open);

}  // namespace quillfen::schema

#endif  // QUILLFEN_SCHEMA_SQL_TOKENS_H_
