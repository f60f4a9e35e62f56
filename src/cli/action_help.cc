/*
 * Prints the overview when no word follows the command, otherwise the text TopicHelp finds for
 * those words; its failure is returned with nothing printed.
 */
#include "cli/actions.h"
#include "cli/help_text.h"

namespace quillfen::cli {

Status RunHelp(ActionContext& ctx) {
  const std::vector<std::string>& args = ctx.settings.argArray;
  if (args.size() < 2) {
    ctx.console.Write(OverviewHelp());
    return Status::Ok();
  }
  QF_ASSIGN_OR_RETURN(std::string text,
                      TopicHelp({args.begin() + 1, args.end()}));
  ctx.console.Write(text);
  return Status::Ok();
}

}  // namespace quillfen::cli
