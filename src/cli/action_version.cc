/*
 * Refuses extra words, then prints the banner unless the -version flag is on, and the commit on a
 * line of its own. A build with no commit prints no such line.
 */
#include "cli/actions.h"
#include "cli/build_info.h"

namespace quillfen::cli {

Status RunVersion(ActionContext& ctx) {
  const std::vector<std::string>& args = ctx.settings.argArray;
  if (args.size() > 1) return Status::Usage("version takes no word.");
  // After -version's banner, the run already said it.
  if (!ctx.settings.flags.On(kFlagVersion)) {
    ctx.console.PrintStatus(Label::kInfo, VersionBanner());
  }
  if (!BuildCommit().empty()) {
    ctx.console.Print("commit " + std::string(BuildCommit()));
  }
  return Status::Ok();
}

}  // namespace quillfen::cli
