#include "sql/quoting.h"

namespace quillfen::sql {

std::string Quoted(std::string_view name, std::string_view quote) {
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

}  // namespace quillfen::sql
