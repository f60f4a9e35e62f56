/*
 * Pins the exact wording of the quiet lines, since they are compared as whole strings. Rounding is
 * tested on its own first, so the line tests can use a few plain durations.
 */
#include "runner/quiet_lines.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace {

using std::chrono::milliseconds;

// 49 and 50 ms lie on either side of the first rounding step, 9950 ms carries into the seconds,
// and 125049 ms shows that long times stay in seconds.
TEST(QuietLinesTest, SecondsAreRoundedToTenths) {
  struct Case {
    milliseconds took;
    const char* text;
  } cases[] = {
      {milliseconds(0), "0.0 s"},     {milliseconds(49), "0.0 s"},
      {milliseconds(50), "0.1 s"},    {milliseconds(849), "0.8 s"},
      {milliseconds(9950), "10.0 s"}, {milliseconds(125049), "125.0 s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SecondsText(c.took), c.text) << c.took.count();
  }
}

TEST(QuietLinesTest, LinesOfAMigrationAndOfAPass) {
  EXPECT_EQ(
      MigratedInLine("./1.json.qlfen", Direction::kDown, milliseconds(420)),
      "./1.json.qlfen Migrated DOWN in 0.4 s.");
  // Each row runs with 800 ms, yet the two with `run` 0 must show no time. An `applied` of 0 is
  // still printed.
  struct Case {
    Direction direction;
    std::size_t run, applied;
    const char* line;
  } cases[] = {
      {Direction::kUp, 2, 212,
       "Applied 2 migrations in 0.8 s (212 already applied)"},
      {Direction::kUp, 1, 0,
       "Applied 1 migration in 0.8 s (0 already applied)"},
      {Direction::kUp, 0, 214, "Nothing to apply (214 applied)"},
      {Direction::kDown, 1, 213,
       "Reversed 1 migration in 0.8 s (213 still applied)"},
      {Direction::kDown, 0, 0, "Nothing to reverse (0 applied)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        QuietPassSummary(c.direction, c.run, milliseconds(800), c.applied),
        c.line);
  }
}

}  // namespace
}  // namespace quillfen
