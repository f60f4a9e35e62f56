/*
 * Turns the finished runs of a fleet into what is said at its end: a phrase per target, an aligned
 * table, a summary sentence, a JSON object and one exit status. OutcomeText picks the phrase from
 * the outcome, the exit status and the report's counts, and ClosingTable lays these phrases out.
 * IsFinding separates an exit status that answers the action from a plain failure; OutcomeText,
 * CombinedExitStatus and FailedNames all depend on it. Targets and runs are matched by index, so
 * result.runs needs an entry for each target, in the same order.
 */
#include "fleet/closing.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace quillfen::fleet {
namespace {

// Exactly 1 takes the singular, so 0 reads "0 errors".
std::string Plural(long long n, const std::string& one,
                   const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Keeps one decimal. 1.25 lies exactly between two tenths and becomes "1.2 s" under the usual
// rounding to the even digit.
std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", s);
  return text;
}

// "applied 2" / "would apply 2" / "rehearsed 2": what an up counted.
std::string Applied(const Counts& c) {
  // The presence of a key chooses the wording, not its value, so a would_apply of 0 still ends
  // here. Both special keys are tried before "applied", which reads as 0 when absent and would
  // then claim that there was nothing to apply.
  if (std::optional<long long> n = c.Get("would_apply")) {
    return *n == 0 ? "nothing to apply" : "would apply " + std::to_string(*n);
  }
  if (std::optional<long long> n = c.Get("rehearsed_up")) {
    return "rehearsed " + Plural(*n, "migration", "migrations") +
           ", rolled back";
  }
  const long long n = c.Get("applied").value_or(0);
  return n == 0 ? "nothing to apply" : "applied " + std::to_string(n);
}

// Mirrors Applied for the other direction, with the same precedence: would_reverse, then
// rehearsed_down, then reversed, where a missing count reads as 0.
std::string Reversed(const Counts& c) {
  if (std::optional<long long> n = c.Get("would_reverse")) {
    return *n == 0 ? "nothing to reverse"
                   : "would reverse " + std::to_string(*n);
  }
  if (std::optional<long long> n = c.Get("rehearsed_down")) {
    return "rehearsed " + Plural(*n, "reversal", "reversals") + ", rolled back";
  }
  const long long n = c.Get("reversed").value_or(0);
  return n == 0 ? "nothing to reverse" : "reversed " + std::to_string(n);
}

// What the counts of a run say, "" when they say nothing.
std::string Did(FleetAction action, const Counts& c) {
  // Without this, a report that counted nothing would be worded as zeros, such as "nothing to
  // apply" for an up. OutcomeText turns the empty text of a successful run into "succeeded".
  if (c.empty()) return "";
  switch (action) {
    case FleetAction::kUp:
      return Applied(c);
    case FleetAction::kDown:
      return Reversed(c);
    case FleetAction::kRedo:
      // A redo reverses before it applies, and the text keeps that order: {reversed 1, applied 2}
      // gives "reversed 1, applied 2".
      return Reversed(c) + ", " + Applied(c);
    case FleetAction::kStatus: {
      std::string text =
          std::to_string(c.Get("applied").value_or(0)) + " applied, " +
          std::to_string(c.Get("pending").value_or(0)) + " pending";
      // Modified migrations are named only when there are some: counts of 4, 1 and 0 give "4
      // applied, 1 pending".
      if (long long m = c.Get("modified").value_or(0); m > 0) {
        text += ", " + std::to_string(m) + " modified";
      }
      return text;
    }
    case FleetAction::kLint:
      return Plural(c.Get("errors").value_or(0), "error", "errors") + ", " +
             Plural(c.Get("warnings").value_or(0), "warning", "warnings");
    case FleetAction::kDrift: {
      const long long n = c.Get("differences").value_or(0);
      return n == 0 ? "no drift" : Plural(n, "difference", "differences");
    }
  }
  return "";
}

// Gives nullptr for kNothing, which FleetJson writes as null. The words are values in the JSON, so
// renaming one changes what its readers have to match.
const char* BecauseWord(NotStartedBecause because) {
  switch (because) {
    case NotStartedBecause::kCanaryFailed:
      return "canary_failed";
    case NotStartedBecause::kFailFast:
      return "fail_fast";
    case NotStartedBecause::kInterrupted:
      return "interrupted";
    case NotStartedBecause::kNothing:
      break;
  }
  return nullptr;
}

// kNotStarted leaves the switch for the shared return at the end, so the result is never null and
// can go into the JSON directly.
const char* OutcomeWord(Outcome outcome) {
  switch (outcome) {
    case Outcome::kSucceeded:
      return "succeeded";
    case Outcome::kFailed:
      return "failed";
    case Outcome::kNotStarted:
      break;
  }
  return "not_started";
}

// A target that a signal the fleet passed on stopped, and that ended on
// its own, telling the fleet what it did: "stopped by SIGTERM (exit 143)",
// with what an up had applied before. Nullopt for any other end (a target
// the signal killed has no report).
std::optional<std::string> StoppedText(FleetAction action,
                                       const TargetRun& run) {
  if (!run.report) return std::nullopt;
  for (Interrupt signal :
       {Interrupt::kInterrupt, Interrupt::kTerminate, Interrupt::kHangUp}) {
    // Compares whole exit statuses, so 143 matches kTerminate, while 137 matches none of the three
    // and is left to the caller.
    if (run.exit_status != ExitStatusOf(signal)) continue;
    const long long applied = run.report->counts.Get("applied").value_or(0);
    return "stopped by " + std::string(SignalName(signal)) +
           (action == FleetAction::kUp && applied > 0
                ? " after applying " + std::to_string(applied)
                : "") +
           " (exit " + std::to_string(run.exit_status) + ")";
  }
  return std::nullopt;
}

// Sizes are unsigned, so the comparison keeps a text longer than `width` from wrapping the
// subtraction into a huge count. Such a text comes back unpadded and uncut. Widths count bytes.
std::string Padded(const std::string& text, std::size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

}  // namespace

// The same number can be a finding for one action and a failure for another: 6 is a finding of
// drift but not of lint. A status of 0 gives false too, so callers set successful runs aside
// first.
bool IsFinding(FleetAction action, int exit_status) {
  switch (action) {
    case FleetAction::kStatus:
      return exit_status == 3 || exit_status == 4;
    case FleetAction::kLint:
      return exit_status == 5;
    case FleetAction::kDrift:
      return exit_status == 6;
    case FleetAction::kUp:
    case FleetAction::kDown:
    case FleetAction::kRedo:
      return exit_status == 5;  // -lint=error refused to start
  }
  return false;
}

std::string OutcomeText(FleetAction action, const TargetRun& run) {
  switch (run.outcome) {
    case Outcome::kNotStarted:
      switch (run.because) {
        case NotStartedBecause::kCanaryFailed:
          return "not started (a canary failed)";
        case NotStartedBecause::kFailFast:
          return "not started (-failFast)";
        case NotStartedBecause::kInterrupted:
          return "not started (interrupted)";
        case NotStartedBecause::kNothing:
          break;
      }
      return "not started";
    case Outcome::kSucceeded:
      break;
    case Outcome::kFailed:
      // The checks below go from the most specific ending to the plainest, and the first match
      // wins. A target that never started comes first because it has no exit status of its own to
      // interpret.
      if (!run.start_error.empty()) return "could not be started";
      // Has to precede the finding check: 5 is also a finding for an up, and with an applied count
      // of 0 Did would then say "nothing to apply" about a run that was refused.
      if (run.exit_status == 5 && action != FleetAction::kLint) {
        return "refused by lint (exit 5)";
      }
      // A finding is worded by its counts, so drift ending with 6 reads "3 differences". Without a
      // report there is nothing to word, and it falls through to "failed (exit 6)".
      if (IsFinding(action, run.exit_status) && run.report) {
        return Did(action, run.report->counts);
      }
      // Tried before the general signal case, since both cover 143: with a report it is "stopped
      // by SIGTERM (exit 143)", without one "killed by signal 15".
      if (std::optional<std::string> stopped = StoppedText(action, run)) {
        return *stopped;
      }
      // Takes statuses above 128 as 128 plus the signal number, so 137 gives signal 9.
      if (run.exit_status > 128) {
        return "killed by signal " + std::to_string(run.exit_status - 128);
      }
      {
        const std::string exit =
            "(exit " + std::to_string(run.exit_status) + ")";
        // An up that applied some before it failed keeps those.
        const long long applied =
            run.report ? run.report->counts.Get("applied").value_or(0) : 0;
        if (action == FleetAction::kUp && applied > 0) {
          return "failed after applying " + std::to_string(applied) + " " +
                 exit;
        }
        return "failed " + exit;
      }
  }
  // Only successful runs get here. One with no report, or with a report that has no counts, still
  // gets a text.
  const std::string did = run.report ? Did(action, run.report->counts) : "";
  return did.empty() ? "succeeded" : did;
}

std::vector<std::string> ClosingTable(FleetAction action,
                                      const std::vector<TargetInfo>& targets,
                                      const FleetResult& result) {
  // The phrases are kept from the first pass because the column widths must be known before any
  // line can be padded.
  std::vector<std::string> outcomes;
  std::size_t name_width = 6, outcome_width = 7;  // the headers'
  for (std::size_t i = 0; i < targets.size(); ++i) {
    outcomes.push_back(OutcomeText(action, result.runs[i]));
    name_width = std::max(name_width, targets[i].name.size());
    outcome_width = std::max(outcome_width, outcomes.back().size());
  }
  std::vector<std::string> lines{Padded("TARGET", name_width) + "  " +
                                 Padded("OUTCOME", outcome_width) + "  TIME"};
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const TargetRun& run = result.runs[i];
    // A target that could not be started counts as failed but has no running time, so the outcome
    // alone does not decide between a time and "-".
    const bool ran =
        run.outcome != Outcome::kNotStarted && run.start_error.empty();
    lines.push_back(Padded(targets[i].name, name_width) + "  " +
                    Padded(outcomes[i], outcome_width) + "  " +
                    (ran ? Seconds(run.seconds) : "-"));
  }
  return lines;
}

// Each run lands in exactly one of three tallies, so they add up to the number of targets. Three
// runs, one of each kind, over 1.25 seconds give "3 targets in 1.2 s: 1 succeeded, 1 did not, 1
// not started."
std::string SummaryLine(const FleetResult& result) {
  long long succeeded = 0, failed = 0, not_started = 0;
  for (const TargetRun& run : result.runs) {
    (run.outcome == Outcome::kSucceeded ? succeeded
     : run.outcome == Outcome::kFailed  ? failed
                                        : not_started)++;
  }
  std::string line =
      Plural(static_cast<long long>(result.runs.size()), "target", "targets") +
      " in " + Seconds(result.seconds) + ": " + std::to_string(succeeded) +
      " succeeded";
  // A tally of zero is left out, while the number of successes is given even when it is 0.
  if (failed > 0) line += ", " + std::to_string(failed) + " did not";
  if (not_started > 0)
    line += ", " + std::to_string(not_started) + " not started";
  return line + ".";
}

int CombinedExitStatus(FleetAction action, const FleetResult& result) {
  // A signal overrides whatever the targets did, even when all of them succeeded.
  if (result.signal) return ExitStatusOf(*result.signal);
  int finding = 0;
  for (const TargetRun& run : result.runs) {
    if (run.outcome == Outcome::kSucceeded) continue;
    // Returning at once lets a failure or an unstarted target win wherever it stands in the list:
    // drift runs ending with 6 and 1 give 1.
    if (run.outcome == Outcome::kNotStarted) return 1;
    if (!IsFinding(action, run.exit_status)) return 1;
    // The larger number is the weightier finding: status runs ending with 3, 4 and 3 give 4. If
    // only successes were seen, the initial 0 is returned.
    finding = std::max(finding, run.exit_status);
  }
  return finding;
}

// The two values of `findings` split the failed targets into two lists without overlap, so calling
// once with each names every failed target exactly once.
std::vector<std::string> FailedNames(FleetAction action,
                                     const std::vector<TargetInfo>& targets,
                                     const FleetResult& result, bool findings) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const TargetRun& run = result.runs[i];
    if (run.outcome != Outcome::kFailed) continue;
    if (IsFinding(action, run.exit_status) == findings) {
      names.push_back(targets[i].name);
    }
  }
  return names;
}

std::string FleetJson(FleetAction action,
                      const std::vector<TargetInfo>& targets,
                      const FleetResult& result) {
  // Indexed by the numeric value of FleetAction, so the order here must follow the enum's, and a
  // new action needs its word at the same position.
  static constexpr const char* kActions[] = {"up",     "down", "redo",
                                             "status", "lint", "drift"};
  using Json = nlohmann::ordered_json;
  Json list = Json::array();
  long long succeeded = 0, failed = 0, not_started = 0;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const TargetRun& run = result.runs[i];
    const TargetInfo& t = targets[i];
    (run.outcome == Outcome::kSucceeded ? succeeded
     : run.outcome == Outcome::kFailed  ? failed
                                        : not_started)++;
    const bool ran =
        run.outcome != Outcome::kNotStarted && run.start_error.empty();
    Json j;
    j["name"] = t.name;
    j["line"] = t.line;
    j["url"] = t.url_shown;
    j["schema"] = t.schema.empty() ? Json(nullptr) : Json(t.schema);
    j["outcome"] = OutcomeWord(run.outcome);
    const char* because = BecauseWord(run.because);
    j["not_started_because"] = because ? Json(because) : Json(nullptr);
    j["exit_status"] = ran ? Json(run.exit_status) : Json(nullptr);
    // Cuts to whole milliseconds by way of an integer: 1.2345 becomes 1234 and then 1.234. It
    // truncates, it does not round.
    j["seconds"] = ran ? Json(static_cast<double>(
                                  static_cast<long long>(run.seconds * 1000)) /
                              1000)
                       : Json(nullptr);
    // Starts as an object so that a run without a report gives {} and not null.
    Json counts = Json::object();
    if (run.report) {
      for (const auto& [k, v] : run.report->counts.items()) counts[k] = v;
    }
    j["counts"] = counts;
    // A failure to start takes precedence; the error in the report is used only when there was
    // none.
    std::string error = run.start_error;
    if (error.empty() && run.report) error = run.report->error;
    j["error"] = error.empty() ? Json(nullptr) : Json(error);
    // With exceptions turned off, text that is not one complete JSON value yields a discarded
    // value, which becomes null below. One target's broken output therefore cannot lose the whole
    // answer.
    Json document = Json::parse(run.document, nullptr, false);
    j["result"] = run.document.empty() || document.is_discarded()
                      ? Json(nullptr)
                      : document;
    list.push_back(std::move(j));
  }
  Json all;
  all["action"] = kActions[static_cast<int>(action)];
  all["targets"] = std::move(list);
  all["counts"] = {{"targets", static_cast<long long>(targets.size())},
                   {"succeeded", succeeded},
                   {"failed", failed},
                   {"not_started", not_started}};
  // The same function that combines the fleet's exit status, so the document cannot disagree with
  // it.
  all["exit_status"] = CombinedExitStatus(action, result);
  all["seconds"] =
      static_cast<double>(static_cast<long long>(result.seconds * 1000)) / 1000;
  all["interrupted"] = result.interrupted;
  // The replace handler puts a substitute character where a string is not valid UTF-8. The default
  // handler would throw, and a target's error message can hold arbitrary bytes.
  return all.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace quillfen::fleet
