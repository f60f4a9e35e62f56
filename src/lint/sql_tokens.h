// MySQL's and SQLite's SQL as statements of tokens, for the lint rules of
// the databases whose grammar quillfen does not carry: enough to tell what
// a statement does, not to check it.
#ifndef QUILLFEN_LINT_SQL_TOKENS_H_
#define QUILLFEN_LINT_SQL_TOKENS_H_

#include <string>
#include <string_view>
#include <vector>

namespace quillfen::lint {

struct Token {
  enum class Kind {
    kWord,    // a keyword or a bare name; `text` as written
    kQuoted,  // a quoted name (`a`, "a", [a]); `text` without the quotes
    kString,  // a text literal ('a'); `text` without the quotes
    kNumber,
    kSymbol,  // one character: ( ) , . = and the rest
  };
  Kind kind;
  std::string text;

  // A word equal to `upper` ignoring ASCII case (`upper` in capitals).
  bool Is(std::string_view upper) const;
  // A name: a bare word or a quoted one.
  bool IsName() const { return kind == Kind::kWord || kind == Kind::kQuoted; }
  bool IsSymbol(char c) const {
    return kind == Kind::kSymbol && text.size() == 1 && text[0] == c;
  }
};

struct TokenStatement {
  std::string text;  // as written, without the white space around it
  std::vector<Token> tokens;
};

// Which database's lexical rules: MySQL also has "#" comments and "\"
// escapes in text literals; SQLite also quotes names in [brackets].
enum class Lexicon { kMySQL, kSQLite };

// The statements of `sql`, split at ";" outside literals, quoted names and
// comments, and outside the BEGIN ... END body of a trigger or stored
// routine. Comments are dropped; statements without tokens too. Never
// fails: text it cannot read (an unclosed quote) runs to the end.
std::vector<TokenStatement> SplitStatements(std::string_view sql,
                                            Lexicon lexicon);

}  // namespace quillfen::lint

#endif  // QUILLFEN_LINT_SQL_TOKENS_H_
