// The "list datatypes" table.
#ifndef QUILLFEN_LISTING_DATATYPE_LISTING_H_
#define QUILLFEN_LISTING_DATATYPE_LISTING_H_

#include <ostream>
#include <string>

#include "datatypes/catalogue.h"

namespace quillfen {

// Writes the bordered table of accepted types for the database whose
// display name equals `dbname` ignoring case, or for all when it is empty.
void TableOfDataTypes(const std::string& dbname, const Catalogue& catalogue,
                      std::ostream& out);

// What follows the table in "list dt": the column modifiers, and the
// integer types of the selected databases (as TableOfDataTypes selects
// them) that an identity column may have.
void ColumnModifierNotes(const std::string& dbname, const Catalogue& catalogue,
                         std::ostream& out);

}  // namespace quillfen

#endif  // QUILLFEN_LISTING_DATATYPE_LISTING_H_
