/*
 * Splits a typed table name at its dot into an optional schema and a table, with a usage error for
 * other shapes.
 */
#include "generator/table_names.h"

namespace quillfen {

Result<TableOperand> SplitTableName(const std::string& typed) {
  const size_t dot = typed.find('.');
  if (dot == std::string::npos) return TableOperand{"", typed};
  if (typed.find('.', dot + 1) != std::string::npos) {
    return Status::Usage("The table name \"" + typed +
                         "\" has more than one dot: write TABLE or "
                         "SCHEMA.TABLE.");
  }
  TableOperand out{typed.substr(0, dot), typed.substr(dot + 1)};
  // "shop.users" gives shop and users; ".users" and "shop." leave one part empty and are refused.
  if (out.schema.empty() || out.table.empty()) {
    return Status::Usage("The table name \"" + typed +
                         "\" has an empty part: write TABLE or "
                         "SCHEMA.TABLE.");
  }
  return out;
}

}  // namespace quillfen
