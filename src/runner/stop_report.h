// The report of a run that a signal (SIGINT, SIGTERM, SIGHUP) stopped:
// what its passes applied or reversed, what became of the migration in
// flight, and what they did not run. Pure: values in, text out.
#ifndef QUILLFEN_RUNNER_STOP_REPORT_H_
#define QUILLFEN_RUNNER_STOP_REPORT_H_

#include <optional>
#include <string>
#include <vector>

#include "common/direction.h"
#include "common/interrupt.h"
#include "common/status.h"
#include "runner/migration_step.h"

namespace quillfen {

struct StoppedRun {
  Interrupt signal = Interrupt::kInterrupt;
  bool lock_released = true;  // the run had taken its run lock
  // What the passes ran to their end and kept, in the order they ran.
  std::vector<std::string> applied;
  std::vector<std::string> reversed;
  // A pass in one transaction (-singleTransaction) that was rolled back:
  // what it ran before the signal was not kept.
  std::vector<std::string> rolled_back_pass;
  // The migration that ran when the signal came, and what became of it.
  struct InFlight {
    std::string version;
    Direction direction = Direction::kUp;
    MigrationStep::Left left = MigrationStep::Left::kRolledBack;
  };
  std::optional<InFlight> in_flight;
  // The versions still due in the pass that stopped, in its order, and the
  // pass's direction; `redo_up_skipped` when a redo stopped in its down pass.
  std::vector<std::string> not_run;
  Direction not_run_direction = Direction::kUp;
  bool redo_up_skipped = false;
  // The failure the stop gave (the cancelled statement's error and, where
  // part of a migration stays, the report of what did), or OK.
  Status failure;
};

// Of ErrorKindOf(run.signal): "Interrupted by SIGTERM: the run stopped and
// released its run lock." (without the lock's words for a run that took
// none), then one line each for what was applied,
// reversed, rolled back with the pass, the migration in flight and what
// was not run (lines with nothing to say are left out), then the failure's
// own text.
Status StoppedRunReport(const StoppedRun& run);

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_STOP_REPORT_H_
