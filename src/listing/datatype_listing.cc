/*
 * Prints the catalogue's data types as a text table, for one database or, when the name is empty,
 * for all; an unmatched name leaves no rows.
 */
#include "listing/datatype_listing.h"

#include <cctype>
#include <vector>

#include "common/ascii.h"
#include "listing/text_table.h"

namespace quillfen {
namespace {}  // namespace

void TableOfDataTypes(const std::string& dbname, const Catalogue& catalogue,
                      std::ostream& out) {
  std::vector<std::vector<std::string>> rows;
  for (const RegisteredTable& reg : catalogue.ListSuppDataTypes()) {
    if (!dbname.empty() && !EqualsIgnoreAsciiCase(dbname, reg.display_name)) {
      continue;
    }
    for (const TypeEntry& e : reg.table->entries()) {
      // The alias cell stays blank for a type that is its own canonical name.
      std::string alias = e.canonical == e.name ? "" : e.canonical;
      rows.push_back({e.name, reg.display_name, alias});
    }
  }
  out << RenderTextTable({"DataType", "Supported Database(s)", "Alias"}, rows);
  out.flush();
}

}  // namespace quillfen
