#include "cli/fleet_command.h"

#include <algorithm>
#include <optional>

#include "cli/action_table.h"
#include "cli/actions.h"
#include "cli/fleet_targets.h"
#include "cli/setting_layers.h"
#include "cli/settings.h"
#include "fleet/closing.h"
#include "fleet/fleet_run.h"
#include "fleet/targets_file.h"
#include "platform/child_process.h"
#include "platform/files.h"
#include "platform/secrets.h"

namespace quillfen::cli {
namespace {

using fleet::FleetAction;

std::optional<FleetAction> FleetActionOf(const ActionDef& action) {
  if (action.handler == RunUp) return FleetAction::kUp;
  if (action.handler == RunDown) return FleetAction::kDown;
  if (action.handler == RunRedo) return FleetAction::kRedo;
  if (action.handler == RunStatus) return FleetAction::kStatus;
  if (action.handler == RunLint) return FleetAction::kLint;
  if (action.handler == RunDrift) return FleetAction::kDrift;
  return std::nullopt;
}

// The value of flag `flag` when given with one, else its variable.
std::string FlagOrVariable(const FlagValues& flags, std::string_view flag,
                           const Environment& env) {
  if (flags.Given(flag) && !flags.Text(flag).empty()) return flags.Text(flag);
  return Get(env, EnvironmentName(flag)).value_or("");
}

struct FleetOptions {
  std::string path;
  int parallel = 4;
  int canary = 0;
  bool fail_fast = false;
};

// A whole number from `least` of flag `flag`, else of its variable, else
// its default.
Result<int> Number(const FlagValues& flags, std::string_view flag, int least,
                   const Environment& env, std::string_view argv0) {
  std::string text = FlagOrVariable(flags, flag, env);
  if (text.empty()) text = flags.Text(flag);  // the default
  long long n = 0;
  bool digits = !text.empty() && text.size() <= 6;
  for (char c : text) {
    digits = digits && c >= '0' && c <= '9';
    if (digits) n = n * 10 + (c - '0');
  }
  if (!digits || n < least) {
    return Status(ErrorKind::kFlags,
                  "invalid value \"" + text + "\" for -" + std::string(flag) +
                      ": a whole number from " + std::to_string(least) +
                      " expected\n" + UsageListing(argv0));
  }
  return static_cast<int>(n);
}

Result<FleetOptions> OptionsOf(const FlagValues& flags, const Environment& env,
                               std::string_view argv0) {
  FleetOptions o;
  o.path = FlagOrVariable(flags, kFlagTargets, env);
  QF_ASSIGN_OR_RETURN(o.parallel, Number(flags, kFlagParallel, 1, env, argv0));
  QF_ASSIGN_OR_RETURN(o.canary, Number(flags, kFlagCanary, 0, env, argv0));
  if (flags.Given(kFlagFailFast)) {
    o.fail_fast = flags.On(kFlagFailFast);
  } else if (std::optional<std::string> text =
                 Get(env, EnvironmentName(kFlagFailFast))) {
    if (!ParseOnOff(*text, &o.fail_fast)) {
      return Status::Usage("invalid value \"" + *text +
                           "\" for QUILLFEN_FAILFAST: true or false expected");
    }
  }
  return o;
}

// The flags a fleet refuses: they would name one database, or one file,
// for every target.
Status RefuseSingleTargetFlags(const FlagValues& flags,
                               const Environment& env) {
  for (std::string_view flag :
       {kFlagUrl, kFlagDbName, kFlagHost, kFlagPort, kFlagDbType}) {
    if (flags.Given(flag) && !flags.Text(flag).empty()) {
      return Status::Usage(
          "-" + std::string(flag) +
          " names one database, and with -targets each line names its own: "
          "leave -" +
          std::string(flag) + " out, or put it in the lines' URLs.");
    }
  }
  for (std::string_view flag : {kFlagSchemaFile, kFlagTrace}) {
    if (!FlagOrVariable(flags, flag, env).empty()) {
      return Status::Usage(
          "-" + std::string(flag) +
          " (or its variable) names one file, which every target of -targets "
          "would write over: run the fleet without it.");
    }
  }
  return Status::Ok();
}

// The environment the fleet's own settings are read with: none of what
// names a single database, which the lines do instead.
Environment FleetEnvironment(const Environment& env) {
  Environment own = env;
  for (const char* name :
       {"DATABASE_URL", "QUILLFEN_URL", "QUILLFEN_DBTYPE",
        "QUILLFEN_DBHOSTNAME", "QUILLFEN_DBPORT", "QUILLFEN_DBNAME"}) {
    own.erase(name);
  }
  return own;
}

Result<std::vector<PreparedTarget>> ReadTargets(const std::string& path,
                                                const std::string& schema) {
  Result<std::string> text = ReadToEnd(path, fleet::kMaxTargetsFileBytes);
  if (!text.ok()) {
    return Status::Usage("Cannot read the targets file: " +
                         text.status().message());
  }
  if (text->size() > fleet::kMaxTargetsFileBytes) {
    return Status::Usage("The targets file " + path + " holds more than " +
                         std::to_string(fleet::kMaxTargetsFileBytes >> 20) +
                         " MiB.");
  }
  // The file's text and lines hold the URLs' passwords; the targets keep
  // what they need.
  Result<std::vector<fleet::TargetLine>> lines =
      fleet::ParseTargetsFile(*text, path);
  WipeSecret(*text);
  if (!lines.ok()) return lines.status();
  Result<std::vector<PreparedTarget>> targets =
      PrepareTargets(*lines, path, schema);
  for (fleet::TargetLine& line : *lines) WipeSecret(line.url);
  return targets;
}

// The fleet's closing failure, naming the targets at fault.
Status Verdict(FleetAction action, const std::vector<fleet::TargetInfo>& infos,
               const fleet::FleetResult& result) {
  const int exit = fleet::CombinedExitStatus(action, result);
  auto joined = [](const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
  };
  const std::string of = " of " + std::to_string(infos.size()) + " targets";
  if (exit == 3) return Status::Pending();
  if (exit == 4) return Status::Modified();
  if (exit == 5 || exit == 6) {
    const std::vector<std::string> found =
        fleet::FailedNames(action, infos, result, true);
    return Status(exit == 5 ? ErrorKind::kLint : ErrorKind::kDrift,
                  (exit == 5 ? "Lint found errors on " : "Drift on ") +
                      std::to_string(found.size()) + of + ": " + joined(found) +
                      ".");
  }
  std::size_t not_started = 0;
  for (const fleet::TargetRun& run : result.runs) {
    if (run.outcome == fleet::Outcome::kNotStarted) ++not_started;
  }
  const std::vector<std::string> failed =
      fleet::FailedNames(action, infos, result);
  std::string message;
  if (!failed.empty()) {
    message =
        std::to_string(failed.size()) + of + " failed: " + joined(failed) + ".";
  }
  if (not_started > 0) {
    message += std::string(message.empty() ? "" : " ") +
               std::to_string(not_started) + of + " were not started" +
               (result.interrupted ? " (interrupted)." : ".");
  }
  if (result.signal) {
    if (message.empty()) {
      message = "every target had started, and each one finished.";
    }
    return Status(ErrorKindOf(*result.signal),
                  "Interrupted (" + std::string(SignalName(*result.signal)) +
                      "): " + message);
  }
  return Status(ErrorKind::kTargetsFailed, message);
}

}  // namespace

bool FleetAsked(const CommandLine& cl, const Environment& env) {
  if (FlagOrVariable(cl.flags, kFlagTargets, env).empty()) return false;
  if (cl.positionals.empty()) return false;
  const ActionDef* action = FindAction(cl.positionals[0]);
  if (action == nullptr) return false;
  if (action->handler == RunHelp || action->handler == RunVersion ||
      action->handler == RunAdd || action->handler == RunList ||
      action->handler == RunShow) {
    return false;
  }
  return !(action->handler == RunCreate && cl.positionals.size() > 1 &&
           cl.positionals[1] == "conf");
}

Status RunFleetCommand(const std::vector<std::string>& argv, std::istream& in,
                       Console& console, const Environment& env) {
  const std::string argv0 = argv.empty() ? "" : argv[0];
  const std::vector<std::string> words(argv.begin() + (argv.empty() ? 0 : 1),
                                       argv.end());
  QF_ASSIGN_OR_RETURN(CommandLine cl, ParseFlags(words, argv0));
  const ActionDef* action = FindAction(cl.positionals[0]);
  const std::optional<FleetAction> fleet_action = FleetActionOf(*action);
  if (!fleet_action) {
    return Status::Usage(
        "-targets (or QUILLFEN_TARGETS) runs up, down, redo, status, lint and "
        "drift on every target; " +
        std::string(action->word) +
        " works on one database: run it without -targets.");
  }
  QF_RETURN_IF_ERROR(RefuseSingleTargetFlags(cl.flags, env));
  QF_ASSIGN_OR_RETURN(FleetOptions options, OptionsOf(cl.flags, env, argv0));
  const bool json = std::find(cl.positionals.begin() + 1, cl.positionals.end(),
                              "--json") != cl.positionals.end();
  if (json) console.ReserveOutputForData();

  // The fleet's own settings: checked once for every target, and the
  // password asked for once (-p).
  QF_ASSIGN_OR_RETURN(
      Settings settings,
      initializeDefaults(argv, in, console, FleetEnvironment(env)));
  Secret typed;
  if (settings.flags.On(kFlagPassword)) typed = std::move(settings.password);
  QF_RETURN_IF_ERROR(MigrationFormat(settings).status());

  QF_ASSIGN_OR_RETURN(std::vector<PreparedTarget> targets,
                      ReadTargets(options.path, settings.config.Schema));
  QF_ASSIGN_OR_RETURN(std::string program, OwnProgramPath());

  const bool lines_are_documents =
      json && (*fleet_action == FleetAction::kStatus ||
               *fleet_action == FleetAction::kLint ||
               *fleet_action == FleetAction::kDrift);
  fleet::FleetPlan plan;
  plan.program = std::move(program);
  plan.argv = TargetArguments(cl, argv0, console.colours().out,
                              json && !lines_are_documents);
  plan.parallel = options.parallel;
  plan.canary = options.canary;
  plan.fail_fast = options.fail_fast;
  // What only reads is read best one target at a time.
  plan.blocks = *fleet_action == FleetAction::kStatus ||
                *fleet_action == FleetAction::kLint ||
                *fleet_action == FleetAction::kDrift;
  plan.output = !json                 ? fleet::OutputMode::kLines
                : lines_are_documents ? fleet::OutputMode::kDocument
                                      : fleet::OutputMode::kLinesToError;
  std::vector<fleet::FleetTarget> runs;
  std::vector<fleet::TargetInfo> infos;
  for (const PreparedTarget& t : targets) {
    // The lines' passwords are in this process's memory now.
    if (t.url_has_password) KeepOutOfCoreDumps();
    runs.push_back({t.info.name, TargetEnvironment(env, t, typed.view())});
    infos.push_back(t.info);
  }
  for (PreparedTarget& t : targets) WipeSecret(t.url);

  const fleet::FleetResult result = fleet::RunFleet(plan, runs, console);
  for (fleet::FleetTarget& run : runs) {
    for (std::string& entry : run.env) WipeSecret(entry);  // not started
  }
  if (json) {
    console.Write(fleet::FleetJson(*fleet_action, infos, result));
  } else {
    console.PrintStatus(Label::kInfo, fleet::SummaryLine(result));
    for (const std::string& line :
         fleet::ClosingTable(*fleet_action, infos, result)) {
      console.Print(line);
    }
  }
  if (fleet::CombinedExitStatus(*fleet_action, result) == 0) {
    if (!json) console.PrintStatus(Label::kDone, "Completed.");
    return Status::Ok();
  }
  return Verdict(*fleet_action, infos, result);
}

}  // namespace quillfen::cli
