/*
 * Checks the colour decision from the argument list down to each stream. A table sends its rows
 * through ParseFlags, ChooseColourMode and ColoursFor, then through StartUpColours, and expects
 * the same answer both ways. A second test takes words that are no mode, where ChooseColourMode
 * fails but StartUpColours must still give an answer.
 */
#include "cli/colour.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillfen::cli {
namespace {

// -color wins over QUILLFEN_COLOR, which wins over NO_COLOR; "auto" asks
// each stream, and TERM=dumb takes colour away from a terminal.
TEST(ColourTest, FlagThenVariableThenNoColor) {
  // One terminal and one stream that is none, so that "auto" has to give two different answers.
  const Terminals out_only{true, false};
  // A row with empty `terminals` has no terminal at all; where it still expects colour, it shows
  // that kAlways does not ask the streams.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Environment env;
    Terminals terminals;
    bool out, err;
  } cases[] = {
      {"default", {}, {}, {}, true, true},
      {"NO_COLOR", {}, {{"NO_COLOR", "1"}}, {}, false, false},
      {"NO_COLOR empty counts as unset",
       {},
       {{"NO_COLOR", ""}},
       {},
       true,
       true},
      {"variable over NO_COLOR",
       {},
       {{"NO_COLOR", "1"}, {"QUILLFEN_COLOR", "always"}},
       {},
       true,
       true},
      {"flag over variable",
       {"-color=always"},
       {{"QUILLFEN_COLOR", "never"}},
       {},
       true,
       true},
      {"flag at its default still wins",
       {"--color", "always"},
       {{"NO_COLOR", "x"}},
       {},
       true,
       true},
      {"never", {"-color=never"}, {}, {true, true}, false, false},
      {"auto asks each stream", {"-color=auto"}, {}, out_only, true, false},
      {"auto from the variable",
       {},
       {{"QUILLFEN_COLOR", "auto"}, {"NO_COLOR", "1"}},
       {false, true},
       false,
       true},
      {"auto on a dumb terminal",
       {"-color=auto"},
       {{"TERM", "dumb"}},
       {true, true},
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<CommandLine> cl = ParseFlags(c.args, "quillfen");
    ASSERT_TRUE(cl.ok());
    Result<ColourMode> mode = ChooseColourMode(cl->flags, c.env, "quillfen");
    ASSERT_TRUE(mode.ok()) << mode.status().message();
    const Colours chosen = ColoursFor(*mode, c.env, c.terminals);
    EXPECT_EQ(chosen.out, c.out);
    EXPECT_EQ(chosen.err, c.err);
    // The flags and words of these rows all parse, so the fallback of StartUpColours must not show
    // here.
    const Colours early = StartUpColours(c.args, c.env, c.terminals);
    EXPECT_EQ(early.out, c.out);
    EXPECT_EQ(early.err, c.err);
  }
}

TEST(ColourTest, UnknownWordsAreRefused) {
  // ParseFlags accepts the unknown word; it is judged only in ChooseColourMode.
  Result<CommandLine> cl = ParseFlags({"-color=yes"}, "quillfen");
  ASSERT_TRUE(cl.ok());
  Result<ColourMode> mode = ChooseColourMode(cl->flags, {}, "quillfen");
  EXPECT_EQ(mode.status().kind(), ErrorKind::kFlags);
  EXPECT_EQ(mode.status().message(),
            "invalid value \"yes\" for -color: always, never or auto "
            "expected\n" +
                UsageListing("quillfen"));

  // NO_COLOR is set as well, so that a wrong fall-through would show up as a successful kNever.
  const Environment env{{"QUILLFEN_COLOR", "Never"}, {"NO_COLOR", "1"}};
  mode = ChooseColourMode(FlagValues(), env, "quillfen");
  EXPECT_EQ(mode.status().kind(), ErrorKind::kUsage);
  EXPECT_EQ(mode.status().message(),
            "invalid value \"Never\" for QUILLFEN_COLOR: always, never or "
            "auto expected");
  // What is printed before the error is known: NO_COLOR decides.
  const Colours early = StartUpColours({}, env, {});
  EXPECT_FALSE(early.out || early.err);
  // An empty environment falls back to kAlways, which colours even streams that are no terminals.
  EXPECT_TRUE(StartUpColours({"-nosuch"}, {}, {}).out);
}

}  // namespace
}  // namespace quillfen::cli
