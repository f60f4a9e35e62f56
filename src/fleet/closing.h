// What a fleet run says at its end: a table of every target with its
// outcome and time, the JSON form of the same (one object per target), and
// the exit status that sums the targets up.
#ifndef QUILLFEN_FLEET_CLOSING_H_
#define QUILLFEN_FLEET_CLOSING_H_

#include <string>
#include <vector>

#include "fleet/fleet_run.h"

namespace quillfen::fleet {

// The actions a fleet runs; each counts what it did in its own words.
enum class FleetAction { kUp, kDown, kRedo, kStatus, kLint, kDrift };

// A target as the closing names it.
struct TargetInfo {
  std::string name;
  int line = 0;           // in the targets file
  std::string url_shown;  // its URL with the password masked
  std::string schema;     // "" for none
};

// What one target's run came to, in a few words: what it did by its counts
// ("applied 2", "nothing to apply", "reversed 1, applied 1", "3 applied, 1
// pending", "2 errors, 0 warnings", "no drift", "3 differences"), "failed
// (exit 1)" or "failed after applying 2 (exit 1)", "stopped by SIGTERM
// after applying 1 (exit 143)" (a run that a signal stopped and that told
// what it did), "killed by signal 9", "could not be started", or "not started
// (-failFast)", "not started (a canary failed)", "not started (interrupted)".
std::string OutcomeText(FleetAction action, const TargetRun& run);

// The closing table: a header line, then one line per target in file
// order, the name, the outcome and the time ("0.4 s"; "-" for a target
// that did not run), in aligned columns.
std::vector<std::string> ClosingTable(FleetAction action,
                                      const std::vector<TargetInfo>& targets,
                                      const FleetResult& result);

// The [INFO] summary: "253 targets in 4.1 s: 251 succeeded, 1 failed, 1
// not started."
std::string SummaryLine(const FleetResult& result);

// The exit status of an action on one target that is a finding rather than
// a failure: status --exit-code 3 (pending) and 4 (modified), lint 5 (and
// up, down and redo that -lint=error refused to start), drift 6.
bool IsFinding(FleetAction action, int exit_status);

// How the targets' outcomes combine into the fleet's exit status: the
// signal's (130, 143, 129) when one interrupted the fleet; else 1 when
// any target failed or was not started (the answer then does not cover
// the whole fleet); else, when targets found something, the finding that
// weighs most (4 over 3; 5; 6); else 0.
int CombinedExitStatus(FleetAction action, const FleetResult& result);

// The names of the targets that failed (with `findings`: of those whose
// run ended with a finding instead), in file order; never those not
// started.
std::vector<std::string> FailedNames(FleetAction action,
                                     const std::vector<TargetInfo>& targets,
                                     const FleetResult& result,
                                     bool findings = false);

// The whole run as one JSON object with a line end:
//   {"action": "up", "targets": [TARGET...],
//    "counts": {"targets": N, "succeeded": N, "failed": N,
//               "not_started": N},
//    "exit_status": N, "seconds": S, "interrupted": false}
// TARGET: {"name", "line", "url" (masked), "schema" (null for none),
// "outcome" ("succeeded", "failed", "not_started"), "not_started_because"
// (null, "canary_failed", "fail_fast", "interrupted"), "exit_status" (null
// when it did not run), "seconds" (null likewise), "counts" {...} (what it
// did, empty when unknown), "error" (the message it ended with, null when
// none), "result" (the object it wrote to standard output, for the actions
// that write one, else null)}.
std::string FleetJson(FleetAction action,
                      const std::vector<TargetInfo>& targets,
                      const FleetResult& result);

}  // namespace quillfen::fleet

#endif  // QUILLFEN_FLEET_CLOSING_H_
