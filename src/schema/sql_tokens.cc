/*
 * Cuts SQL text into tokens that hold byte offsets, not copies, so the helpers that read a token
 * need the same text it was cut from. TokenizeSql makes one pass and picks a branch by the byte at
 * hand, leaving the end of literals and numbers to QuotedEnd and NumberEnd. The other functions
 * work on its result and keep no state.
 */
#include "schema/sql_tokens.h"

#include "common/ascii.h"

namespace quillfen::schema {
namespace {

bool IsNameByte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  // Bytes from 0x80 up are parts of non-ASCII characters. The cast is needed because a plain char
  // may be signed, and such bytes would then compare as negative.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_' || c == '$' || u >= 0x80;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The end of a literal or quoted name that opened at `at` with `open` and
// closes with `close`, a doubled closing byte standing for itself.
std::size_t QuotedEnd(std::string_view text, std::size_t at, char close,
                      bool backslash_escapes) {
  std::size_t i = at + 1;
  while (i < text.size()) {
    // A backslash as the last byte moves i past the end. The loop then stops and text.size() is
    // returned, so the offset stays in range.
    if (backslash_escapes && text[i] == '\\') {
      i += 2;
      continue;
    }
    if (text[i] == close) {
      // For 'it''s' the quote at offset 3 is followed by another, so the scan goes on at 5 and
      // returns 7, one past the last quote. A bracketed name has no doubling and ends at its first
      // "]".
      if (i + 1 < text.size() && text[i + 1] == close && close != ']') {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return text.size();
}

std::size_t NumberEnd(std::string_view text, std::size_t i) {
  while (i < text.size() && (IsDigit(text[i]) || text[i] == '.')) ++i;
  // The exponent is taken when a digit follows it: 1.5e3 is one number, while 1em gives the number
  // 1 and the word em.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      i = j;
      while (i < text.size() && IsDigit(text[i])) ++i;
    }
  }
  return i;
}

}  // namespace

std::vector<SqlToken> TokenizeSql(std::string_view text,
                                  bool backslash_escapes) {
  using Kind = SqlToken::Kind;
  std::vector<SqlToken> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
        c == '\v') {
      ++i;
    } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      const std::size_t eol = text.find('\n', i);
      i = eol == std::string_view::npos ? text.size() : eol + 1;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t close = text.find("*/", i + 2);
      i = close == std::string_view::npos ? text.size() : close + 2;
    } else if (c == '\'') {
      const std::size_t end = QuotedEnd(text, i, '\'', backslash_escapes);
      tokens.push_back({Kind::kString, i, end});
      i = end;
    } else if (c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      const std::size_t end = QuotedEnd(text, i, close, false);
      tokens.push_back({Kind::kQuotedName, i, end});
      i = end;
    } else if (IsDigit(c) ||
               (c == '.' && i + 1 < text.size() && IsDigit(text[i + 1]))) {
      // Digits are tested before name bytes because IsNameByte accepts them too; the other way
      // round, 12 would become a word.
      const std::size_t end = NumberEnd(text, i);
      tokens.push_back({Kind::kNumber, i, end});
      i = end;
    } else if (IsNameByte(c)) {
      std::size_t end = i;
      while (end < text.size() && IsNameByte(text[end])) ++end;
      tokens.push_back({Kind::kWord, i, end});
      i = end;
    } else {
      tokens.push_back({Kind::kSymbol, i, i + 1});
      ++i;
    }
  }
  return tokens;
}

std::string_view TokenText(std::string_view text, const SqlToken& token) {
  return text.substr(token.begin, token.end - token.begin);
}

std::string NameOf(std::string_view text, const SqlToken& token) {
  const std::string_view raw = TokenText(text, token);
  // A lone quote has no inner part, and raw.size() - 2 below would wrap around for it.
  if (token.kind != SqlToken::Kind::kQuotedName || raw.size() < 2) {
    return std::string(raw);
  }
  const char open = raw.front();
  const char close = open == '[' ? ']' : open;
  std::string name;
  const std::string_view inner =
      raw.back() == close ? raw.substr(1, raw.size() - 2) : raw.substr(1);
  for (std::size_t i = 0; i < inner.size(); ++i) {
    name += inner[i];
    // The first byte of a doubled quote was just added, so the second is skipped: "a""b" gives
    // a"b.
    if (inner[i] == close && close != ']' && i + 1 < inner.size() &&
        inner[i + 1] == close) {
      ++i;
    }
  }
  return name;
}

bool IsWord(std::string_view text, const SqlToken& token,
            std::string_view word) {
  // The kind is checked as well as the spelling, so a column quoted as "check" is not taken for
  // the keyword.
  return token.kind == SqlToken::Kind::kWord &&
         EqualsIgnoreAsciiCase(TokenText(text, token), word);
}

bool IsSymbol(std::string_view text, const SqlToken& token, char symbol) {
  return token.kind == SqlToken::Kind::kSymbol && text[token.begin] == symbol;
}

std::size_t ClosingParenthesis(std::string_view text,
                               const std::vector<SqlToken>& tokens,
                               std::size_t open) {
  int depth = 0;
  // Parentheses inside strings and quoted names belong to those tokens and are not counted. In
  // (a,(b)) the depth is 2 at token 3, 1 at token 5 and 0 at token 6, which is returned.
  for (std::size_t i = open; i < tokens.size(); ++i) {
    if (IsSymbol(text, tokens[i], '(')) ++depth;
    if (IsSymbol(text, tokens[i], ')') && --depth == 0) return i;
  }
  return tokens.size();
}

}  // namespace quillfen::schema
