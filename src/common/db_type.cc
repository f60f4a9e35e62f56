/*
 * Joins the table's words for messages, holding each back until the next shows whether a comma or
 * "or" precedes it.
 */
#include "common/db_type.h"

namespace quillfen {

std::string DbTypeWordList() {
  std::string list;
  std::string_view last;
  for (const DbFacts& f : kDatabases) {
    for (std::string_view w : f.words) {
      if (w.empty()) continue;
      if (!last.empty()) list += (list.empty() ? "" : ", ") + std::string(last);
      last = w;
    }
  }
  return list + " or " + std::string(last);
}

}  // namespace quillfen
