// Table names as typed on a generating call line: "table" or
// "schema.table".
#ifndef QUILLFEN_GENERATOR_TABLE_NAMES_H_
#define QUILLFEN_GENERATOR_TABLE_NAMES_H_

#include <string>

#include "common/status.h"

namespace quillfen {

struct TableOperand {
  std::string schema;  // "" when none was typed
  std::string table;
};

// Splits `typed` at its dot: "public.orders" gives schema "public" and table
// "orders"; a name without a dot is the table alone. Fails (kUsage) for
// more than one dot or an empty part:
//   The table name "a.b.c" has more than one dot: write TABLE or
//   SCHEMA.TABLE.
Result<TableOperand> SplitTableName(const std::string& typed);

}  // namespace quillfen

#endif  // QUILLFEN_GENERATOR_TABLE_NAMES_H_
