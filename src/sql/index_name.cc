/*
 * Derives an index name from its columns and decides how that name is written in SQL. IndexName
 * joins and cleans the parts; IndexNameInStatement quotes the result if it holds unusual
 * characters.
 */
#include "sql/index_name.h"

#include <algorithm>

#include "common/text_case.h"
#include "sql/quoting.h"

namespace quillfen::sql {

std::string IndexName(const std::vector<std::string>& field,
                      std::string_view prefix, std::string_view suffix,
                      std::string_view quote) {
  std::vector<std::string> sorted = field;
  // Quotes and blanks are still in the texts here and influence the order; removing them earlier
  // could change existing names.
  std::sort(sorted.begin(), sorted.end());
  std::string joined;
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (i > 0) joined += '_';
    joined += sorted[i];
  }
  std::string name =
      LowerCase(std::string(prefix) + "_" + joined + "_" + std::string(suffix));
  // An empty quote would be found at position 0 forever, so the loop must be skipped.
  if (!quote.empty()) {
    for (size_t at; (at = name.find(quote)) != std::string::npos;) {
      name.erase(at, quote.size());
    }
  }
  std::erase(name, ' ');
  size_t first = name.find_first_not_of('_');
  if (first == std::string::npos) return "";
  size_t last = name.find_last_not_of('_');
  return name.substr(first, last - first + 1);
}

std::string IndexNameInStatement(std::string_view name,
                                 std::string_view quote) {
  bool ordinary = name.empty() || !(name[0] >= '0' && name[0] <= '9');
  for (char c : name) {
    // Plain char may be signed; the cast makes bytes of non-ASCII characters compare as 0x80 or
    // more.
    unsigned char u = static_cast<unsigned char>(c);
    if (!(u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
          c == '_')) {
      ordinary = false;
    }
  }
  return ordinary ? std::string(name) : Quoted(name, quote);
}

}  // namespace quillfen::sql
