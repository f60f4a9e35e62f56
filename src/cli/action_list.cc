/*
 * Needs a second word before it can choose a listing. "list dt" passes an empty database name,
 * "list dt X" passes X, and words after that are not looked at.
 */
#include "cli/actions.h"
#include "listing/datatype_listing.h"

namespace quillfen::cli {

Status RunList(ActionContext& ctx) {
  const std::vector<std::string>& args = ctx.settings.argArray;
  if (args.size() < 2) {
    return Status::Usage(
        "list needs a word: datatypes (or dt), optionally followed by a "
        "database name.");
  }
  if (args[1] == "datatypes" || args[1] == "dt") {
    TableOfDataTypes(args.size() > 2 ? args[2] : "", ctx.catalogue,
                     ctx.console.out());
  }
  return Status::Ok();
}

}  // namespace quillfen::cli
