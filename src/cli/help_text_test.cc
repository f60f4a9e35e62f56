/*
 * Compares the help texts with the tables they are built from, so a new row is covered without a
 * change here, and pins a few texts word for word. Those few, such as the examples of up, have to
 * be edited along with the table. The last test covers ClosestWord, which supplies the "Did you
 * mean" part of TopicHelp's error.
 */
#include "cli/help_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/action_table.h"
#include "cli/flags.h"
#include "cli/suggestion.h"
#include "generator/generator.h"

namespace quillfen::cli {
namespace {

// The overview lists what the tables hold: every action with its alias
// and operands, every flag line of the usage listing.
TEST(HelpTextTest, OverviewListsEveryActionAndFlag) {
  const std::string text = OverviewHelp();
  // Only the start is compared, because a commit may follow the version.
  EXPECT_TRUE(text.starts_with("quillfen version 0.4")) << text;
  EXPECT_NE(text.find("quillfen writes versioned database schema changes"),
            std::string::npos);
  for (const ActionDef& a : DeclaredActions()) {
    SCOPED_TRACE(a.word);
    // The line end and two spaces in front, and the line end searched for behind, pin a whole
    // line; a bare "up" would also be found inside the prose.
    std::string line = "\n  " + std::string(a.word);
    if (!a.operands.empty()) line += " " + std::string(a.operands);
    if (!a.alias.empty()) line += "  (alias " + std::string(a.alias) + ")";
    EXPECT_NE(text.find(line + "\n"), std::string::npos);
    EXPECT_FALSE(a.summary.empty() || a.details.empty() || a.examples.empty());
  }
  // add's sub-actions after the actions, each with its alias.
  const size_t subs = text.find("\n\nSub-actions of add ");
  // Stops the test when the heading is missing: npos is the largest size_t, so no position below
  // could be greater.
  ASSERT_NE(subs, std::string::npos);
  for (const SubActionDoc& s : DeclaredSubActions()) {
    SCOPED_TRACE(s.word);
    const size_t at =
        text.find("\n  " + std::string(s.word) + " " + std::string(s.operands) +
                  "  (alias " + std::string(s.alias) + ")\n");
    // find gives the first match, so this also fails if the same line already stands among the
    // actions.
    EXPECT_TRUE(at != std::string::npos && at > subs);
  }
  EXPECT_NE(text.find("Flags:\n" + FlagListing()), std::string::npos);
}

TEST(HelpTextTest, OneActionOrSubAction) {
  Result<std::string> up = TopicHelp({"up"});
  ASSERT_TRUE(up.ok());
  EXPECT_TRUE(up->starts_with(
      "Usage: quillfen [FLAGS] up [VERSION...]\nAlias: u\n\nApplies every "))
      << *up;
  // The examples must close the text, each on its own line with two spaces before it.
  EXPECT_TRUE(
      up->ends_with("\nExamples:\n  quillfen up\n"
                    "  quillfen up 20150217103000 20150218090000\n"
                    "  quillfen -dryRun up\n"
                    "  quillfen -rehearse up\n"
                    "  quillfen -rehearse -trace=trace.json up\n"
                    "  quillfen -lint=error up\n"
                    "  quillfen -strictOrder up\n"
                    "  quillfen -autoCreate -quiet up\n"
                    "  quillfen -schema=tenant_1 -autoCreate up\n"
                    "  quillfen -targets=fleet.txt -parallel=8 -canary=2 up\n"))
      << *up;
  // An alias gives the very same text as the full word.
  EXPECT_EQ(*TopicHelp({"u"}), *up);

  Result<std::string> add = TopicHelp({"add"});
  ASSERT_TRUE(add.ok());
  for (const SubActionDoc& s : DeclaredSubActions()) {
    EXPECT_NE(add->find("\n  " + std::string(s.word)), std::string::npos)
        << s.word;
  }
  // Both words are aliases here, yet the text shows the full ones. The example runs past 78 bytes
  // on one line, because examples are not wrapped.
  Result<std::string> ct = TopicHelp({"a", "ct"});
  ASSERT_TRUE(ct.ok());
  EXPECT_EQ(*ct,
            "Usage: quillfen [FLAGS] add create_table TABLE COLUMN...\n"
            "Alias: a ct\n\nup / down: create the table / drop it\n\n"
            "Example:\n"
            "  quillfen add create_table users id:int:pk "
            "'email:varchar(255):notnull:unique' "
            "'balance:decimal(12,2):default=0'\n");
}

// Pins the whole message for each way to fail. "up down" is refused for its count although both
// words are actions, and "add ct x" although "ct" is a known sub-action.
TEST(HelpTextTest, UnknownTopicsAreUsageErrors) {
  struct Case {
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {{"sttaus"},
       "help knows no action \"sttaus\".\nDid you mean \"status\"? "
       "\"quillfen help\" lists the actions."},
      {{"add", "create"},
       "add has no sub-action \"create\".\n\"quillfen help add\" lists "
       "them."},
      {{"up", "down"},
       "help takes one action, and for add one sub-action: quillfen help "
       "up"},
      {{"add", "ct", "x"},
       "help takes one action, and for add one sub-action: quillfen help "
       "add SUB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    Result<std::string> text = TopicHelp(c.words);
    EXPECT_EQ(text.status().kind(), ErrorKind::kUsage);
    EXPECT_EQ(text.status().message(), c.message);
  }
}

TEST(HelpTextTest, WrappedBreaksBetweenWords) {
  // "> aa bb" is exactly 7 bytes, so a line may fill the width.
  EXPECT_EQ(Wrapped("aa bb cc", "> ", 7), "> aa bb\n> cc\n");
  // The double space leaves no empty word, and the 10-byte word stands alone uncut despite the
  // width of 4.
  EXPECT_EQ(Wrapped("a  longerword b", "", 4), "a\nlongerword\nb\n");
  // Empty text gives no line at all, not even the indent.
  EXPECT_EQ(Wrapped("", "  "), "");
}

TEST(SuggestionTest, ClosestWithinAFewEdits) {
  const std::vector<std::string_view> words{"create", "add",  "up",
                                            "down",   "redo", "status"};
  // The rows mark out the limits: "stats" lacks one letter and finds "status", "sta" lacks three
  // and finds nothing, and "STATUS" shows that case does not count.
  struct Case {
    const char* typed;
    const char* expected;  // nullptr: no suggestion
  } cases[] = {
      {"statsu", "status"}, {"STATUS", "status"}, {"stats", "status"},
      {"ad", "add"},        {"dwon", "down"},     {"crate", "create"},
      {"x", nullptr},       {"upp", "up"},        {"migrate", nullptr},
      {"", nullptr},        {"rdeo", "redo"},     {"sta", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::optional<std::string_view> got = ClosestWord(c.typed, words);
    if (c.expected == nullptr) {
      // *got is evaluated only when the check fails, which is just when there is a value to show.
      EXPECT_FALSE(got.has_value()) << *got;
    } else {
      EXPECT_EQ(got.value_or("(none)"), c.expected);
    }
  }
}

}  // namespace
}  // namespace quillfen::cli
