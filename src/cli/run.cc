#include "cli/run.h"

#include <string>
#include <vector>

#include "cli/actions.h"
#include "cli/dispatch.h"
#include "cli/report.h"
#include "cli/settings.h"
#include "common/console.h"
#include "common/secret.h"
#include "datatypes/catalogue.h"

namespace quillfen::cli {

int Run(int argc, const char* const* argv, std::istream& in, std::ostream& out,
        std::ostream& err, const Clock& clock, const Environment& env,
        Terminals terminals) {
  std::vector<std::string> args(argv, argv + argc);
  std::vector<std::string> words(args.begin() + (args.empty() ? 0 : 1),
                                 args.end());
  Console console(out, err, clock, StartUpColours(words, env, terminals));
  // Known before the password prompt, which must not reach a document.
  if (Result<CommandLine> cl = ParseFlags(words, ""); cl.ok()) {
    if (WritesDocument(cl->positionals)) console.ReserveOutputForData();
  }
  // -url's value may hold a password: no copy of the words is kept.
  for (std::string& word : words) WipeSecret(word);
  Result<Settings> settings = initializeDefaults(args, in, console, env);
  const std::string argv0 = args.empty() ? "" : args[0];
  for (std::string& arg : args) WipeSecret(arg);
  if (!settings.ok()) return ReportFailure(settings.status(), console);
  if (settings->banner_only) return 0;

  const Catalogue catalogue;
  Dispatcher dispatcher(*settings, catalogue, console, in);
  return ReportFailure(dispatcher.Dispatch(argv0), console);
}

}  // namespace quillfen::cli
