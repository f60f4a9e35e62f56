#include <algorithm>

#include "cli/action_table.h"
#include "cli/actions.h"
#include "runner/runner.h"
#include "runner/status_json.h"

namespace quillfen::cli {
namespace {

struct StatusWords {
  bool exit_code = false;
  bool json = false;
};

// The words after "status": --exit-code and --json, each at most once, in
// any order.
Result<StatusWords> ReadWords(const std::vector<std::string>& args) {
  StatusWords words;
  for (size_t i = 1; i < args.size(); ++i) {
    // Points at the flag the word sets, so one test refuses both an unknown word (null) and a
    // repeated one: in "--json --json" the second finds its flag already true.
    bool* word = args[i] == "--exit-code" ? &words.exit_code
                 : args[i] == "--json"    ? &words.json
                                          : nullptr;
    if (word == nullptr || *word) {
      return Status::Usage("status takes no word but --exit-code and --json.");
    }
    *word = true;
  }
  return words;
}

// What a fleet's closing says of the target: its applied, pending and
// modified files.
void Count(const StatusReport& report, fleet::Counts* counts) {
  if (counts == nullptr) return;
  long long applied = 0, pending = 0, modified = 0;
  for (const MigrationState& s : report.states) {
    if (s.path.empty()) continue;  // a recorded version without its file
    (s.applied ? applied : pending)++;
    if (StateOf(s) == EntryState::kModified) ++modified;
  }
  counts->Set("applied", applied);
  counts->Set("pending", pending);
  counts->Set("modified", modified);
}

// The status as one JSON object, the only thing on standard output.
Status PrintJson(Runner& runner, bool exit_code, Console& console,
                 fleet::Counts* counts) {
  QF_ASSIGN_OR_RETURN(StatusReport report, runner.ReadStatus());
  console.Write(StatusJson(report));
  Count(report, counts);
  return exit_code ? StatusExit(report.states) : Status::Ok();
}

}  // namespace

bool WritesDocument(const std::vector<std::string>& positionals) {
  const ActionDef* action =
      positionals.empty() ? nullptr : FindAction(positionals[0]);
  if (action == nullptr) return false;
  // The dump goes to standard output when no file is named.
  if (action->handler == RunDump) return positionals.size() == 1;
  if (action->handler != RunStatus && action->handler != RunLint &&
      action->handler != RunDrift) {
    return false;
  }
  return std::find(positionals.begin() + 1, positionals.end(), "--json") !=
         positionals.end();
}

Status RunStatus(ActionContext& ctx) {
  QF_ASSIGN_OR_RETURN(StatusWords words, ReadWords(ctx.settings.argArray));
  QF_RETURN_IF_ERROR(MigrationFormat(ctx.settings).status());
  // Run has reserved standard output for the document already.
  if (words.json) ctx.done_line = false;
  QF_RETURN_IF_ERROR(PrepareToConnect(ctx));
  Runner runner = ctx.NewRunner();
  if (words.json) {
    return PrintJson(runner, words.exit_code, ctx.console, ctx.counts);
  }
  StatusReport read;
  Status listed = runner.migrationStatus(words.exit_code, &read);
  Count(read, ctx.counts);
  return listed;
}

}  // namespace quillfen::cli
