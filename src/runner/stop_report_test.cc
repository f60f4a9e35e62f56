/*
 * Compares the whole report, kind and exact text, for three stopped runs: a redo caught in its
 * down pass, a one-transaction pass that was rolled back, and a run that never got its lock. A
 * change of spacing, order or punctuation in the report therefore fails here.
 */
#include "runner/stop_report.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace {

TEST(StopReportTest, SaysWhatRanWhatWasInFlightAndWhatWasNot) {
  using Left = MigrationStep::Left;
  StoppedRun down;
  down.signal = Interrupt::kTerminate;
  down.reversed = {"3"};
  down.in_flight =
      StoppedRun::InFlight{"2", Direction::kDown, Left::kNothingRan};
  down.not_run = {"1"};
  down.not_run_direction = Direction::kDown;
  down.redo_up_skipped = true;

  StoppedRun pass;
  pass.signal = Interrupt::kHangUp;
  pass.rolled_back_pass = {"1", "2"};
  pass.in_flight = StoppedRun::InFlight{"3", Direction::kUp, Left::kRolledBack};
  // This failure is of kind kDatabase, yet the case expects kHungUp: the failure gives the report
  // its last line, not its kind.
  pass.failure = Status(ErrorKind::kDatabase, "ERROR: canceling statement");

  StoppedRun waiting;
  // The signal stays at its default, reported as SIGINT. With the lists empty and nothing in
  // flight, this is the case that reaches the "no migration" line.
  waiting.lock_released = false;
  waiting.failure = Status(ErrorKind::kInterrupted,
                           "SIGINT arrived while waiting for the lock");

  struct Case {
    const char* name;
    StoppedRun run;
    ErrorKind kind;
    std::string text;
  } cases[] = {
      {"a redo stopped in its down pass", down, ErrorKind::kTerminated,
       "Interrupted by SIGTERM: the run stopped and released its run lock.\n"
       "  reversed:     3\n"
       "  stopped:      2 before any of its statements took effect (still "
       "recorded)\n"
       "  not reversed: 1\n"
       "  the up pass of the redo did not run"},
      {"a single transaction", pass, ErrorKind::kHungUp,
       "Interrupted by SIGHUP: the run stopped and released its run lock.\n"
       "  rolled back with the pass's one transaction: 1, 2\n"
       "  rolled back:  3 (not recorded)\n"
       "ERROR: canceling statement"},
      {"before the lock was taken", waiting, ErrorKind::kInterrupted,
       "Interrupted by SIGINT: the run stopped.\n"
       "  no migration was applied or reversed\n"
       "SIGINT arrived while waiting for the lock"},
  };
  for (const Case& c : cases) {
    // Adds the case's name to a failed expectation, which would otherwise show the same line for
    // each case.
    SCOPED_TRACE(c.name);
    const Status s = StoppedRunReport(c.run);
    EXPECT_EQ(s.kind(), c.kind);
    EXPECT_EQ(s.message(), c.text);
  }
}

}  // namespace
}  // namespace quillfen
