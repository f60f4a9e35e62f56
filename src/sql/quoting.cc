/*
 * Turns names and values into SQL text by doubling the delimiters inside them, and tells which
 * column defaults may go in unquoted. Quoted and Literal share one loop: find the next special
 * character, copy up to and including it, append it once more, and go on behind it. IsPlainDefault
 * compares whole words first and leaves the rest to IsNumber, which measures digit runs with
 * Digits.
 */
#include "sql/quoting.h"

#include "common/ascii.h"

namespace quillfen::sql {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the run of ASCII digits at `from`.
size_t Digits(std::string_view s, size_t from) {
  size_t n = 0;
  while (from + n < s.size() && IsDigit(s[from + n])) ++n;
  return n;
}

bool IsNumber(std::string_view s) {
  size_t at = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
  const size_t whole = Digits(s, at);
  if (whole == 0) return false;
  at += whole;
  if (at == s.size()) return true;
  if (s[at] != '.') return false;
  const size_t fraction = Digits(s, at + 1);
  // The fraction must reach the end: "1.2.3" has size 5 but stops at 1 + 1 + 1 = 3, and "1." has
  // no fraction digit.
  return fraction > 0 && at + 1 + fraction == s.size();
}

}  // namespace

std::string Quoted(std::string_view name, std::string_view quote) {
  // An empty quote would be found at every position without moving `from`, so the loop below would
  // never end.
  if (quote.empty()) return std::string(name);
  std::string out;
  out.reserve(name.size() + 2 * quote.size());
  out += quote;
  for (size_t from = 0;;) {
    const size_t at = name.find(quote, from);
    if (at == std::string_view::npos) {
      out += name.substr(from);
      break;
    }
    out += name.substr(from, at + quote.size() - from);
    out += quote;  // doubled
    from = at + quote.size();
  }
  return out += quote;
}

std::string Literal(std::string_view value, bool backslash_escapes) {
  const std::string_view special = backslash_escapes ? "'\\" : "'";
  std::string out;
  out.reserve(value.size() + 2);
  out += '\'';
  for (size_t from = 0;;) {
    const size_t at = value.find_first_of(special, from);
    if (at == std::string_view::npos) {
      out += value.substr(from);
      break;
    }
    out += value.substr(from, at + 1 - from);
    out += value[at];  // doubled
    from = at + 1;
  }
  return out += '\'';
}

bool IsPlainDefault(std::string_view value) {
  for (std::string_view word : {"true", "false", "null", "current_timestamp"}) {
    if (EqualsIgnoreAsciiCase(value, word)) return true;
  }
  return IsNumber(value);
}

}  // namespace quillfen::sql
