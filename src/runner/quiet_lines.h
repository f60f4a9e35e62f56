// What a quiet run (-quiet) says instead of the usual lines: one line per
// migration it ran, with how long that took, and one per pass.
#ifndef QUILLFEN_RUNNER_QUIET_LINES_H_
#define QUILLFEN_RUNNER_QUIET_LINES_H_

#include <chrono>
#include <cstddef>
#include <string>

#include "common/direction.h"

namespace quillfen {

// `took` in seconds with one decimal, rounded to the nearest: "0.8 s".
std::string SecondsText(std::chrono::nanoseconds took);

// The [SUCCESS] line of one migration: "<path> Migrated UP in 0.4 s." (or
// DOWN).
std::string MigratedInLine(const std::string& path, Direction direction,
                           std::chrono::nanoseconds took);

// The line that closes a quiet pass that ran `run` migrations in `took`,
// `applied` being how many of the pass's files were applied already (up)
// or how many versions stay recorded (down):
//   "Applied 2 migrations in 0.8 s (212 already applied)"
//   "Nothing to apply (214 applied)"
//   "Reversed 1 migration in 0.1 s (213 still applied)"
//   "Nothing to reverse (214 applied)"
std::string QuietPassSummary(Direction direction, std::size_t run,
                             std::chrono::nanoseconds took,
                             std::size_t applied);

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_QUIET_LINES_H_
