#include "listing/datatype_listing.h"

#include <cctype>
#include <vector>

#include "listing/text_table.h"

namespace quillfen {
namespace {

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

void TableOfDataTypes(const std::string& dbname, const Catalogue& catalogue,
                      std::ostream& out) {
  std::vector<std::vector<std::string>> rows;
  for (const RegisteredTable& reg : catalogue.ListSuppDataTypes()) {
    if (!dbname.empty() && !EqualIgnoringCase(dbname, reg.display_name)) {
      continue;
    }
    for (const TypeEntry& e : reg.table->entries()) {
      std::string alias = e.canonical == e.name ? "" : e.canonical;
      rows.push_back({e.name, reg.display_name, alias});
    }
  }
  out << RenderTextTable({"DataType", "Supported Database(s)", "Alias"}, rows);
  out.flush();
}

}  // namespace quillfen
