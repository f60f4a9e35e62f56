#include "cli/actions.h"
#include "listing/datatype_listing.h"

namespace quillfen::cli {
namespace {

// The name of the type table of the database `word` names ("pg" gives
// "PostgreSQL"); "" for no word (every database).
Result<std::string> DisplayNameOf(const std::string& word) {
  if (word.empty()) return std::string();
  const std::optional<DbType> type = ParseDbType(word);
  if (!type) {
    return Status::Usage("list dt knows no database \"" + word +
                         "\": " + DbTypeWordList() + ".");
  }
  return std::string(FactsOf(*type).type_table);
}

}  // namespace

Status RunList(ActionContext& ctx) {
  const std::vector<std::string>& args = ctx.settings.argArray;
  if (args.size() < 2) {
    return Status::Usage(
        "list needs a word: datatypes (or dt), optionally followed by a "
        "database name.");
  }
  if (args[1] == "datatypes" || args[1] == "dt") {
    QF_ASSIGN_OR_RETURN(std::string name,
                        DisplayNameOf(args.size() > 2 ? args[2] : ""));
    TableOfDataTypes(name, ctx.catalogue, ctx.console.out());
    ColumnModifierNotes(name, ctx.catalogue, ctx.console.out());
  }
  return Status::Ok();
}

}  // namespace quillfen::cli
