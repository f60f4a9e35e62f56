// A fleet run: one child process per target, running the same command
// line with the target's own environment, at most `parallel` at a time,
// each target's output relayed line by line with its name in front.
//
// Isolation comes from the processes: each target has its own
// connection, run lock, history and password, and a target that fails
// never stops one that is running. Only the order in which targets start
// is the fleet's: the canaries first, and none once the run is told to
// stop (-failFast after a failure, a canary that failed, ^C).
#ifndef QUILLFEN_FLEET_FLEET_RUN_H_
#define QUILLFEN_FLEET_FLEET_RUN_H_

#include <optional>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/interrupt.h"
#include "fleet/child_report.h"

namespace quillfen::fleet {

struct FleetTarget {
  std::string name;  // what its lines start with, before ": "
  // The whole environment of its run, NAME=VALUE. Wiped once the run has
  // started: it may hold the target's password.
  std::vector<std::string> env;
};

// Where a target's standard output goes.
enum class OutputMode {
  kLines,         // its lines, named, to standard output
  kLinesToError,  // its lines, named, to standard error
  kDocument,      // kept whole, unnamed, as the target's document
};

struct FleetPlan {
  std::string program;            // run for every target
  std::vector<std::string> argv;  // the same for every target
  int parallel = 4;               // at least 1
  // The first `canary` targets run (up to `parallel` at a time) before any
  // other starts, and the others start only when every canary succeeded.
  int canary = 0;
  bool fail_fast = false;  // no target starts once one has failed
  OutputMode output = OutputMode::kLines;
  // A target's lines are relayed together once it has ended (its standard
  // output's, then its standard error's), one block per target, rather
  // than as they come.
  bool blocks = false;
};

enum class Outcome { kSucceeded, kFailed, kNotStarted };
enum class NotStartedBecause {
  kNothing,
  kCanaryFailed,
  kFailFast,
  kInterrupted
};

struct TargetRun {
  Outcome outcome = Outcome::kNotStarted;
  NotStartedBecause because = NotStartedBecause::kNothing;
  // The run's exit status, 128 + the signal's number when a signal ended
  // it; -1 when it did not run (or could not be started).
  int exit_status = -1;
  double seconds = 0;  // from its start to its end
  std::optional<ChildReport> report;
  // Its standard output with OutputMode::kDocument.
  std::string document;
  // Why it could not be started ("" when it was).
  std::string start_error;
};

struct FleetResult {
  std::vector<TargetRun> runs;  // in the order of the targets
  bool interrupted = false;     // ^C, a termination request or a hang-up
  // The last of them, which the fleet's exit status is (130, 143, 129).
  std::optional<Interrupt> signal;
  double seconds = 0;
};

// Runs `plan` over `targets` (in their order), relaying every line a
// target writes, "<name>: <line>", whole (a target's lines never mix with
// another's within a line), its standard error to the console's error
// stream. A run succeeds when it exits with status 0. While it runs, ^C
// (SIGINT) stops further targets from starting, saying so on the console,
// and lets the running ones finish; a second ^C, SIGTERM or SIGHUP passes
// the signal on to the running ones, which roll back what they are doing,
// release their run locks and end with the signal's exit status. Never
// fails: a target that cannot be started is a failed run with its
// start_error.
FleetResult RunFleet(const FleetPlan& plan, std::vector<FleetTarget>& targets,
                     Console& console);

}  // namespace quillfen::fleet

#endif  // QUILLFEN_FLEET_FLEET_RUN_H_
