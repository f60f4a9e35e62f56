#include "cli/run.h"

#include <string>
#include <vector>

#include "cli/actions.h"
#include "cli/dispatch.h"
#include "cli/fleet_command.h"
#include "cli/report.h"
#include "cli/settings.h"
#include "common/console.h"
#include "datatypes/catalogue.h"
#include "fleet/child_report.h"
#include "platform/child_process.h"
#include "platform/secrets.h"

namespace quillfen::cli {

int Run(int argc, const char* const* argv, std::istream& in, std::ostream& out,
        std::ostream& err, const Clock& clock, const Environment& env,
        Terminals terminals) {
  std::vector<std::string> args(argv, argv + argc);
  const std::vector<std::string> words(args.begin() + (args.empty() ? 0 : 1),
                                       args.end());
  Console console(out, err, clock, StartUpColours(words, env, terminals));
  // Known before the password prompt, which must not reach a document.
  if (Result<CommandLine> cl = ParseFlags(words, ""); cl.ok()) {
    if (WritesDocument(cl->positionals)) console.ReserveOutputForData();
    if (FleetAsked(*cl, env)) {
      return ReportFailure(RunFleetCommand(args, in, console, env), console);
    }
  }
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
  if (!settings.ok()) return finish(settings.status());
  if (settings->banner_only) return 0;
  // The fleet's lines name the target already.
  if (fleet_target) settings->target_note.clear();

  const Catalogue catalogue;
  Dispatcher dispatcher(*settings, catalogue, console, in);
  const Status dispatched = dispatcher.Dispatch(args.empty() ? "" : args[0]);
  // Actions that never connect leave the password where it was read.
  WipeSecret(settings->config.DbPassword);
  counts = dispatcher.counts();
  return finish(dispatched);
}

}  // namespace quillfen::cli
