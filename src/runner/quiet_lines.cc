/*
 * Builds the text of quiet output from plain values, with no state and no printing. Both line
 * builders format their time through SecondsText, so rounding is the same in each.
 */
#include "runner/quiet_lines.h"

#include <cstdint>

namespace quillfen {

std::string SecondsText(std::chrono::nanoseconds took) {
  // Tenths of a second, rounded half up.
  const std::int64_t tenths =
      (std::chrono::duration_cast<std::chrono::milliseconds>(took).count() +
       50) /
      100;
  // Rounding happens before the split, so it carries into the seconds: 9950 ms becomes 100 tenths
  // and prints "10.0 s", while 849 ms becomes 8 and prints "0.8 s".
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

std::string MigratedInLine(const std::string& path, Direction direction,
                           std::chrono::nanoseconds took) {
  return path + " Migrated " + (direction == Direction::kUp ? "UP" : "DOWN") +
         " in " + SecondsText(took) + ".";
}

std::string QuietPassSummary(Direction direction, std::size_t run,
                             std::chrono::nanoseconds took,
                             std::size_t applied) {
  const bool up = direction == Direction::kUp;
  const std::string count = std::to_string(applied);
  // With nothing run there is no time worth giving, so `took` is ignored.
  if (run == 0) {
    return std::string(up ? "Nothing to apply (" : "Nothing to reverse (") +
           count + " applied)";
  }
  return std::string(up ? "Applied " : "Reversed ") + std::to_string(run) +
         (run == 1 ? " migration in " : " migrations in ") + SecondsText(took) +
         " (" + count + (up ? " already applied)" : " still applied)");
}

}  // namespace quillfen
