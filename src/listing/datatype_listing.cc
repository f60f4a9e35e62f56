/*
 * Prints the data types a catalogue knows and the notes on column modifiers that go with them.
 * Both functions walk the same tables with the same name test, so one dbname picks the same
 * databases in each. A name that matches none gives a table without rows and an empty integer
 * list. Each gathers its data first, then writes and flushes the stream.
 */
#include "listing/datatype_listing.h"

#include <algorithm>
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
      // Blank when the type is its own canonical name, so the column shows only real aliases.
      std::string alias = e.canonical == e.name ? "" : e.canonical;
      rows.push_back({e.name, reg.display_name, alias});
    }
  }
  out << RenderTextTable({"DataType", "Supported Database(s)", "Alias"}, rows);
  out.flush();
}

void ColumnModifierNotes(const std::string& dbname, const Catalogue& catalogue,
                         std::ostream& out) {
  std::vector<std::string> integers;
  for (const RegisteredTable& reg : catalogue.ListSuppDataTypes()) {
    if (!dbname.empty() && !EqualsIgnoreAsciiCase(dbname, reg.display_name)) {
      continue;
    }
    for (const TypeEntry& e : reg.table->entries()) {
      // Several databases may share a type name; the search keeps only its first appearance, in
      // catalogue order.
      if (IsIntegerType(e.name) && std::find(integers.begin(), integers.end(),
                                             e.name) == integers.end()) {
        integers.push_back(e.name);
      }
    }
  }
  out << "\nColumn modifiers (quillfen help add): :notnull :unique :pk "
         ":identity\n  :references=TABLE(COLUMN) :ondelete=ACTION "
         ":onupdate=ACTION :default=VALUE\n  (ACTION: cascade, restrict, "
         "setnull, noaction; default= comes last)\n:identity takes an "
         "integer type:";
  for (const std::string& t : integers) out << " " << t;
  out << "\n";
  out.flush();
}

}  // namespace quillfen
