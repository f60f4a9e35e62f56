/*
 * Takes from CREATE statements what the model reads from text: checks, collations, generation
 * expressions and table options, or the whole remainder after a name. Each function tokenizes its
 * input afresh and keeps nothing between calls. ParseSqliteTable splits the parenthesised body at
 * its top-level commas and hands each item to ParseColumn or ParseTableConstraint, which add to
 * one shared result. No grammar is checked; a table text whose body is not closed gives an empty
 * result.
 */
#include "schema/sqlite_text.h"

#include "schema/sql_tokens.h"

namespace quillfen::schema {
namespace {

using Kind = SqlToken::Kind;

// The statement with its tokens. It holds a view, so the SQL must outlive it. Word and Symbol
// answer false past the last token, which lets callers look ahead without a bounds check; Span
// does no such check and needs valid indexes.
struct Text {
  std::string_view sql;
  std::vector<SqlToken> tokens;

  bool Word(std::size_t i, std::string_view word) const {
    return i < tokens.size() && IsWord(sql, tokens[i], word);
  }
  bool Symbol(std::size_t i, char symbol) const {
    return i < tokens.size() && IsSymbol(sql, tokens[i], symbol);
  }
  // The bytes from token `first` to token `last`, both included.
  std::string_view Span(std::size_t first, std::size_t last) const {
    return sql.substr(tokens[first].begin,
                      tokens[last].end - tokens[first].begin);
  }
};

// A column can be called "check" if quoted, and is still read as a column, because quoted names
// are not words.
bool StartsTableConstraint(const Text& t, std::size_t i) {
  return t.Word(i, "PRIMARY") || t.Word(i, "UNIQUE") || t.Word(i, "CHECK") ||
         t.Word(i, "FOREIGN");
}

// A column definition, tokens [begin, end).
void ParseColumn(const Text& t, std::size_t begin, std::size_t end,
                 SqliteTableText& out) {
  const std::string column = NameOf(t.sql, t.tokens[begin]);
  std::string pending;  // the CONSTRAINT name of the next constraint
  for (std::size_t j = begin + 1; j < end; ++j) {
    if (t.Word(j, "CONSTRAINT") && j + 1 < end) {
      pending = NameOf(t.sql, t.tokens[++j]);
    } else if ((t.Word(j, "CHECK") || t.Word(j, "AS")) &&
               t.Symbol(j + 1, '(')) {
      // Looking at j + 1 cannot run into the next item: the token at end is the comma or closing
      // parenthesis that ended this one, not an opening one.
      const std::size_t close = ClosingParenthesis(t.sql, t.tokens, j + 1);
      if (close >= end) return;
      if (t.Word(j, "CHECK")) {
        out.checks.push_back(
            {pending, "CHECK " + std::string(t.Span(j + 1, close))});
      } else if (close > j + 2) {
        // The stored expression leaves out the outer parentheses, which ColumnDefinition puts
        // back: AS (a + b) is kept as a + b. A CHECK keeps its own.
        out.generated[column] = std::string(t.Span(j + 2, close - 1));
      }
      pending.clear();
      j = close;
    } else if (t.Symbol(j, '(')) {
      // Jumps over type arguments, default expressions and referenced columns, so that words
      // inside them are not taken for clauses of the column.
      j = ClosingParenthesis(t.sql, t.tokens, j);
    } else if (t.Word(j, "COLLATE") && j + 1 < end) {
      out.collations[column] = std::string(TokenText(t.sql, t.tokens[++j]));
    } else if (t.Word(j, "AUTOINCREMENT")) {
      out.autoincrement = true;
    }
  }
}

// A table constraint, tokens [begin, end): only its CHECK is wanted.
void ParseTableConstraint(const Text& t, std::size_t begin, std::size_t end,
                          SqliteTableText& out) {
  std::string name;
  std::size_t k = begin;
  if (t.Word(k, "CONSTRAINT") && k + 1 < end) {
    name = NameOf(t.sql, t.tokens[k + 1]);
    // Skips CONSTRAINT and its name, so that k stands on the keyword whether or not the constraint
    // is named.
    k += 2;
  }
  if (!t.Word(k, "CHECK") || !t.Symbol(k + 1, '(')) return;
  const std::size_t close = ClosingParenthesis(t.sql, t.tokens, k + 1);
  if (close >= end) return;
  out.checks.push_back({name, "CHECK " + std::string(t.Span(k + 1, close))});
}

}  // namespace

SqliteTableText ParseSqliteTable(std::string_view sql) {
  SqliteTableText out;
  Text t{sql, TokenizeSql(sql)};
  std::size_t open = 0;
  while (open < t.tokens.size() && !t.Symbol(open, '(')) ++open;
  // With no parenthesis at all, open equals the token count and so does close, and the empty
  // result is returned.
  const std::size_t close = ClosingParenthesis(sql, t.tokens, open);
  if (close >= t.tokens.size()) return out;
  std::size_t item = open + 1;
  for (std::size_t i = open + 1; i <= close; ++i) {
    if (t.Symbol(i, '(')) {
      // Commas within nested parentheses do not separate items: numeric(10,2) stays in one column.
      i = ClosingParenthesis(sql, t.tokens, i);
      continue;
    }
    // The closing parenthesis ends the last item just as a comma ends the others, which is why the
    // loop runs up to and including close.
    if (!t.Symbol(i, ',') && i != close) continue;
    if (i > item) {
      const bool constraint =
          StartsTableConstraint(t, item) ||
          (t.Word(item, "CONSTRAINT") && StartsTableConstraint(t, item + 2));
      if (constraint) {
        ParseTableConstraint(t, item, i, out);
      } else {
        ParseColumn(t, item, i, out);
      }
    }
    item = i + 1;
  }
  // Table options stand after the body, so the search starts there and a column named strict does
  // not set the flag.
  for (std::size_t i = close + 1; i < t.tokens.size(); ++i) {
    if (t.Word(i, "ROWID")) out.without_rowid = true;
    if (t.Word(i, "STRICT")) out.strict = true;
  }
  return out;
}

std::string SqliteTextAfterName(std::string_view sql,
                                std::string_view keyword) {
  Text t{sql, TokenizeSql(sql)};
  std::size_t k = 0;
  while (k < t.tokens.size() && !t.Word(k, keyword)) ++k;
  // An index has its table name after ON, and that is the name to skip: CREATE INDEX i ON t (a)
  // WHERE a > 0 gives (a) WHERE a > 0. Going on to ON also passes any IF NOT EXISTS.
  if (keyword == "INDEX") {
    while (k < t.tokens.size() && !t.Word(k, "ON")) ++k;
  } else if (t.Word(k + 1, "IF") && t.Word(k + 2, "NOT") &&
             t.Word(k + 3, "EXISTS")) {
    k += 3;
  }
  // k is the keyword before the name; the name is the next token, and
  // what follows it is wanted.
  if (k + 2 >= t.tokens.size()) return "";
  std::string rest(sql.substr(t.tokens[k + 2].begin));
  // A closing semicolon and trailing white space are no part of the definition; CREATE VIEW v AS
  // SELECT 1; gives AS SELECT 1.
  while (!rest.empty() &&
         (rest.back() == ';' || rest.back() == ' ' || rest.back() == '\n' ||
          rest.back() == '\t' || rest.back() == '\r')) {
    rest.pop_back();
  }
  return rest;
}

// Puts parentheses around a default unless it is a single literal or word, as SQLite's grammar
// asks for expressions. So -1 and CURRENT_TIMESTAMP stay as they are, while a + 1 becomes (a + 1).
std::string SqliteDefault(std::string_view value) {
  const std::vector<SqlToken> tokens = TokenizeSql(value);
  bool literal = false;
  if (tokens.size() == 1) {
    literal = tokens[0].kind != Kind::kSymbol;
  } else if (tokens.size() == 2) {
    const bool signed_number =
        (IsSymbol(value, tokens[0], '-') || IsSymbol(value, tokens[0], '+')) &&
        tokens[1].kind == Kind::kNumber;
    // A blob literal comes out of the lexer as the word X and a string. They must touch, because
    // with a space between them they are not one literal.
    const bool blob = (IsWord(value, tokens[0], "X")) &&
                      tokens[1].kind == Kind::kString &&
                      tokens[1].begin == tokens[0].end;
    literal = signed_number || blob;
  }
  if (literal) return std::string(value);
  return "(" + std::string(value) + ")";
}

}  // namespace quillfen::schema
