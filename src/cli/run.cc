#include "cli/run.h"

#include <string>
#include <vector>

#include "cli/actions.h"
#include "cli/dispatch.h"
#include "cli/fleet_command.h"
#include "cli/report.h"
#include "cli/settings.h"
#include "common/console.h"
#include "common/secret.h"
#include "datatypes/catalogue.h"
#include "fleet/child_report.h"
#include "platform/child_process.h"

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
    if (FleetAsked(*cl, env)) {
      const Status fleet = RunFleetCommand(args, in, console, env);
      for (std::string& arg : args) WipeSecret(arg);
      for (std::string& word : words) WipeSecret(word);
      return ReportFailure(fleet, console);
    }
  }
  // -url's value may hold a password: no copy of the words is kept.
  for (std::string& word : words) WipeSecret(word);
  // One target of a fleet tells the fleet what it did, whatever happens.
  const bool fleet_target = Get(env, std::string(fleet::kReportFdVariable)) ==
                            std::to_string(kChildReportFd);
  fleet::Counts counts;
  auto finish = [&](const Status& status) {
    const int code = ReportFailure(status, console);
    if (fleet_target) {
      console.Flush();
      WriteToReportPipe(fleet::EncodeReport({counts, status.message()}));
    }
    return code;
  };
  Result<Settings> settings = initializeDefaults(args, in, console, env);
  const std::string argv0 = args.empty() ? "" : args[0];
  for (std::string& arg : args) WipeSecret(arg);
  if (!settings.ok()) return finish(settings.status());
  if (settings->banner_only) return 0;
  // The fleet's lines name the target already.
  if (fleet_target) settings->target_note.clear();

  const Catalogue catalogue;
  Dispatcher dispatcher(*settings, catalogue, console, in);
  const Status dispatched = dispatcher.Dispatch(argv0);
  counts = dispatcher.counts();
  return finish(dispatched);
}

}  // namespace quillfen::cli
