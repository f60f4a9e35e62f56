/*
 * Checks ParseDownCount on single words, then PlanPass on a temporary directory of four files. The
 * fixture's Plan passes the listed files in the order that fits the direction, so each table row
 * needs to give just the direction, the redo flag and the words. One table covers plans that
 * succeed, the other the message and error kind of those that fail.
 */
#include "runner/pass_plan.h"

#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/temp_dir.h"

namespace quillfen {
namespace {

using ::quillfen::testing::TempDir;
using Paths = std::vector<std::string>;

// The nine-digit and ten-digit rows sit on either side of the length limit. "--2" loses one hyphen
// and then fails on the second, while "-" is empty once its hyphen is gone.
TEST(ParseDownCountTest, OnlyDigitsWithOneLeadingHyphen) {
  struct Case {
    const char* word;
    std::optional<int> want;
  };
  const Case cases[] = {
      {"2", 2},
      {"-2", 2},
      {"0", 0},
      {"-0", 0},
      {"123456789", 123456789},
      {"1234567890", std::nullopt},  // a mistyped version, not a count
      {"3-5", std::nullopt},
      {"--2", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"+2", std::nullopt},
      {"2a", std::nullopt},
      {"two", std::nullopt},
      {" 2", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // EXPECT lets the later words run after a mismatch; the trace tells which word failed.
    EXPECT_EQ(ParseDownCount(c.word), c.want);
  }
}

// Directory with the files 1, 2, 3 and 1234567890 (all ".json.qlfen").
class PassPlanTest : public ::testing::Test {
 protected:
  PassPlanTest() {
    // The trailing slash matters, since P joins directory and file name by plain concatenation.
    config_.MigrationDirectory = dir_.path() + "/";
    config_.MigrationFileExtension = "qlfen";
    // 1234567890 is one digit too long for a count, so it can be named alone on a down pass, where
    // "2" would be taken as a count.
    for (const char* v : {"1", "2", "3", "1234567890"}) {
      dir_.Write(std::string(v) + ".json.qlfen", "{}");
    }
  }
  std::string P(const std::string& v) const {
    return config_.MigrationDirectory + v + ".json.qlfen";
  }
  // Text order, not numeric order: "1." sorts before "12", and both sort before "2", which puts
  // 1234567890 between 1 and 2.
  Paths Up() const { return {P("1"), P("1234567890"), P("2"), P("3")}; }
  Paths Down() const { return {P("3"), P("2"), P("1234567890"), P("1")}; }
  // Stands in for the caller of PlanPass: `listed` must be descending for a down pass, because
  // PlanPass does not reorder it.
  Result<PassPlan> Plan(Direction direction, bool redo,
                        const std::vector<std::string>& words) const {
    return PlanPass(MigrationFiles(config_, DocumentFormat::kJson), direction,
                    redo, words, direction == Direction::kDown ? Down() : Up());
  }

  TempDir dir_;
  Config config_;
};

TEST_F(PassPlanTest, PlansFromWords) {
  struct Case {
    const char* name;
    Direction direction;
    bool redo;
    std::vector<std::string> words;
    Paths files;
    bool force;
    std::optional<int> limit;
  };
  // Named rows give their words out of order or with a trailing comma or the full file name, so
  // they also pin how the lookup cleans and sorts them. In "up, empty first word" the "2" after
  // the empty word must have no effect.
  const Case cases[] = {
      {"up, no words", Direction::kUp, false, {}, Up(), false, std::nullopt},
      {"up, empty first word",
       Direction::kUp,
       false,
       {"", "2"},
       Up(),
       false,
       std::nullopt},
      {"up, named",
       Direction::kUp,
       false,
       {"3,", "1"},
       {P("1"), P("3")},
       true,
       std::nullopt},
      {"down, no words", Direction::kDown, false, {}, Down(), false, 1},
      {"down 2", Direction::kDown, false, {"2"}, Down(), false, 2},
      {"down -2", Direction::kDown, false, {"-2", "junk"}, Down(), false, 2},
      {"down 0", Direction::kDown, false, {"0"}, Down(), false, 0},
      {"down, long digits name a file",
       Direction::kDown,
       false,
       {"1234567890"},
       {P("1234567890")},
       true,
       std::nullopt},
      {"down, named files newest first",
       Direction::kDown,
       false,
       {"1,", "3.json.qlfen"},
       {P("3"), P("1")},
       true,
       std::nullopt},
      {"redo down, no words", Direction::kDown, true, {}, Down(), false, 1},
      {"redo down, named: the smallest",
       Direction::kDown,
       true,
       {"3", "2"},
       {P("2")},
       true,
       1},
      {"redo up, named",
       Direction::kUp,
       true,
       {"3", "2"},
       {P("2"), P("3")},
       true,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<PassPlan> plan = Plan(c.direction, c.redo, c.words);
    // ASSERT ends the test here, as the lines below dereference the plan, which a failed result
    // does not hold.
    ASSERT_TRUE(plan.ok()) << plan.status().message();
    EXPECT_EQ(plan->files, c.files);
    EXPECT_EQ(plan->force, c.force);
    // The limit has no meaning for an up pass, so the rows for up are not held to it.
    if (c.direction == Direction::kDown) {
      EXPECT_EQ(plan->reverse_limit, c.limit);
    }
  }
}

TEST_F(PassPlanTest, WrongWordsFailWithTheirMessages) {
  struct Case {
    const char* name;
    Direction direction;
    bool redo;
    std::vector<std::string> words;
    std::string message;
    ErrorKind kind;
  };
  // The constants in pass_plan.cc are local to that file, so the texts are spelled out here and
  // must be changed together with them.
  const std::string kUp =
      "Any one of the version number of the file mentioned is wrong.";
  const std::string kRedo = "Version number of the file mentioned is wrong.";
  const std::string kCount =
      "Wrong count to be reversed, only integer values accepted.";
  // One missing name fails the whole plan: in "1 9 3" the files 1 and 3 exist, yet nothing is
  // planned. The down rows fail twice over, first as a count and then as a file name: "3-5" stops
  // at its hyphen, and 20150217103000 has fourteen digits.
  const Case cases[] = {
      {"up, second name missing",
       Direction::kUp,
       false,
       {"1", "9", "3"},
       kUp,
       ErrorKind::kFile},
      {"redo down, name missing",
       Direction::kDown,
       true,
       {"9"},
       kRedo,
       ErrorKind::kFile},
      {"redo up, name missing",
       Direction::kUp,
       true,
       {"9"},
       kRedo,
       ErrorKind::kFile},
      {"down, a range",
       Direction::kDown,
       false,
       {"3-5"},
       kCount,
       ErrorKind::kBadDownCount},
      {"down, letters",
       Direction::kDown,
       false,
       {"abc"},
       kCount,
       ErrorKind::kBadDownCount},
      {"down, mistyped version",
       Direction::kDown,
       false,
       {"20150217103000"},
       kCount,
       ErrorKind::kBadDownCount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<PassPlan> plan = Plan(c.direction, c.redo, c.words);
    ASSERT_FALSE(plan.ok());
    EXPECT_EQ(plan.status().message(), c.message);
    // The kind is checked besides the text because a down pass reports a failed lookup as
    // kBadDownCount, a redo as kFile.
    EXPECT_EQ(plan.status().kind(), c.kind);
  }
}

}  // namespace
}  // namespace quillfen
