// Column types to their canonical spelling through one database's table.
#ifndef QUILLFEN_SQL_TYPE_CONVERSION_H_
#define QUILLFEN_SQL_TYPE_CONVERSION_H_

#include <string>

#include "common/status.h"
#include "datatypes/catalogue.h"

namespace quillfen {

// The canonical type of `dt` as stored in a migration document. The name
// (the text before any "(") is looked up in upper case; a size written
// after it ("(100)", "(10,2)": digits, commas and blanks between brackets,
// ending the text) is kept, and replaces the size of a canonical form that
// carries its own: varchar(100) -> VARCHAR(100), string(30) -> VARCHAR(30)
// on MySQL. Nothing is trimmed. An unknown name, the empty text or a
// malformed size fails with "UnSupported DataType" (kUnsupportedType).
Result<std::string> ConvertDataType(const TypeTable& table,
                                    const std::string& dt);

}  // namespace quillfen

#endif  // QUILLFEN_SQL_TYPE_CONVERSION_H_
