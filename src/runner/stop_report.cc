/*
 * Builds the message of an interrupted run by appending to one string in a fixed order: the signal
 * and the lock, the finished work, the migration in flight, the work left, then the failure's own
 * text. Each part after the first brings its own leading newline, so a part that is skipped leaves
 * no blank line. The result is a Status whose kind comes from the signal alone, whatever kind the
 * failure has.
 */
#include "runner/stop_report.h"

namespace quillfen {
namespace {

std::string Joined(const std::vector<std::string>& versions) {
  std::string text;
  for (const std::string& v : versions) text += (text.empty() ? "" : ", ") + v;
  return text;
}

std::string InFlightLine(const StoppedRun::InFlight& m) {
  // The direction alone picks these words: an unfinished up has not been recorded yet, and an
  // unfinished down has not lost its record.
  const std::string history =
      m.direction == Direction::kUp ? "not recorded" : "still recorded";
  switch (m.left) {
    case MigrationStep::Left::kRolledBack:
      return "  rolled back:  " + m.version + " (" + history + ")";
    case MigrationStep::Left::kNothingRan:
      return "  stopped:      " + m.version +
             " before any of its statements took effect (" + history + ")";
    // Leaves the switch for the return below, which also serves a value outside the enum, so every
    // path returns a line.
    case MigrationStep::Left::kMayHaveEffect:
      break;
  }
  return "  may have taken effect: " + m.version + " (" + history +
         "; it ran without a transaction: what of it stays is said below)";
}

}  // namespace

Status StoppedRunReport(const StoppedRun& run) {
  std::string text = "Interrupted by " + std::string(SignalName(run.signal)) +
                     ": the run stopped" +
                     (run.lock_released ? " and released its run lock." : ".");
  if (!run.applied.empty()) text += "\n  applied:      " + Joined(run.applied);
  if (!run.reversed.empty()) {
    text += "\n  reversed:     " + Joined(run.reversed);
  }
  if (!run.rolled_back_pass.empty()) {
    text += "\n  rolled back with the pass's one transaction: " +
            Joined(run.rolled_back_pass);
  }
  if (run.in_flight) text += "\n" + InFlightLine(*run.in_flight);
  if (!run.not_run.empty()) {
    text += std::string(run.not_run_direction == Direction::kUp
                            ? "\n  not applied:  "
                            : "\n  not reversed: ") +
            Joined(run.not_run);
  }
  if (run.redo_up_skipped) {
    text += "\n  the up pass of the redo did not run";
  }
  // Looks at in_flight as well, so a run stopped in its first migration does not deny having run
  // anything next to that migration's own line.
  if (run.applied.empty() && run.reversed.empty() && !run.in_flight &&
      run.rolled_back_pass.empty()) {
    text += "\n  no migration was applied or reversed";
  }
  if (!run.failure.ok()) text += "\n" + run.failure.message();
  return Status(ErrorKindOf(run.signal), std::move(text));
}

}  // namespace quillfen
