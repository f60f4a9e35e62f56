// The runner's flows against real databases: one body per scenario, run on
// SQLite, MariaDB and PostgreSQL.
#include "runner/runner.h"

#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "runner/runner_test_fixture.h"

namespace quillfen::runner_testing {
namespace {

// Drives whole up, down and redo actions and checks what each prints, what the history then
// records and, in places, which tables exist. Every Act uses a fresh Runner and clears the console
// first, so expected output covers one action and only the database, the directory and the
// fixture's settings carry over to the next. CreateHistory comes before the first action in each
// database test. The last test needs no database and checks that incomplete settings are refused.
class RunnerTest : public RunnerFixture {};

TEST_P(RunnerTest, UpAppliesPendingFilesAscendingThenFindsNothingToDo) {
  CreateHistory();
  // Written newest first, so the ascending output below cannot come from the order in which the
  // files were created.
  AddSql("20150218103000");
  AddSql("20150217103000");
  ActOk({"up"});
  EXPECT_EQ(console_.out(), ReadingLine() + AppliedUp("20150217103000") +
                                AppliedUp("20150218103000"));
  EXPECT_EQ(Recorded(), (Versions{"20150217103000", "20150218103000"}));
  EXPECT_TRUE(db_->HasTable("t20150217103000"));

  // Recorded files show the [RUNNING] piece and the [SUCCESS] line at once.
  ActOk({"u"});
  EXPECT_EQ(console_.out(), ReadingLine() + Skipped("20150217103000") +
                                Skipped("20150218103000"));
  EXPECT_EQ(Recorded(), (Versions{"20150217103000", "20150218103000"}));
}

TEST_P(RunnerTest, UpAppliesAnOlderFileMergedInLater) {
  CreateHistory();
  AddSql("1");
  AddSql("3");
  ActOk({"up"});
  // Version 2 is older than the recorded 3. It must still run, because a file is pending when its
  // own version is unrecorded, not when it is newer than the last one applied.
  AddSql("2");
  ActOk({"up"});
  EXPECT_EQ(console_.out(),
            ReadingLine() + Skipped("1") + AppliedUp("2") + Skipped("3"));
  EXPECT_EQ(Recorded(), (Versions{"1", "2", "3"}));
}

TEST_P(RunnerTest, OperationRecordsAreTranslatedAndRun) {
  CreateHistory();
  Migration m;
  m.ID = "20150217103000";
  m.Up.CreateTable = {{"users", {{"id", "int"}, {"name", "varchar(40)"}}}};
  m.Up.Sql = "CREATE TABLE extra (a INT)";
  m.Down.DropTable = {{"users"}};
  m.Down.Sql = "DROP TABLE extra";
  Write(m);
  ActOk({"up"});
  EXPECT_TRUE(db_->HasColumn("users", "name"));
  EXPECT_TRUE(db_->HasTable("extra"));
  // The generated statement runs before the stored SQL.
  const std::string out = console_.out();
  // The first search finds the earliest CREATE TABLE of the run. If the stored SQL ran first, both
  // searches would give the same position and the strict comparison would fail.
  EXPECT_LT(out.find(StatementPrefix(GetParam()) + "CREATE TABLE"),
            out.find(Stmt("CREATE TABLE extra (a INT)")))
      << out;
  ActOk({"down"});
  EXPECT_FALSE(db_->HasTable("users"));
  EXPECT_FALSE(db_->HasTable("extra"));
  EXPECT_EQ(Recorded(), Versions{});
}

TEST_P(RunnerTest, UpWithNamedVersions) {
  CreateHistory();
  AddSql("1");
  AddSql("2");
  AddSql("3");
  ActOk({"up", "2"});
  EXPECT_EQ(console_.out(), ReadingLine() + AppliedUp("2"));
  // Typed descending, one with a trailing comma: the smaller runs first; a
  // recorded one is reported, not run.
  ActOk({"up", "3,", "2"});
  // Version 2 gets its running piece and success line but no executing or statement line, so its
  // SQL did not run again. A plain up skips a recorded file without this notice.
  EXPECT_EQ(console_.out(), ReadingLine() + Running(Path("2")) +
                                "2 -> Its already executed.\n" +
                                Migrated(Path("2"), "UP") + AppliedUp("3"));
  EXPECT_EQ(Recorded(), (Versions{"2", "3"}));

  // Version 1 has a file and is pending, but 9 has none. The unchanged history shows that one
  // wrong name stops the whole action before 1 is applied.
  Status missing = Act({"up", "1", "9"});
  EXPECT_EQ(missing.kind(), ErrorKind::kFile);
  EXPECT_EQ(missing.message(),
            "Any one of the version number of the file mentioned is wrong.");
  EXPECT_EQ(Recorded(), (Versions{"2", "3"}));
}

TEST_P(RunnerTest, DownReversesOnlyRecordedVersionsNewestFirst) {
  CreateHistory();
  AddSql("1");
  AddSql("2");
  AddSql("3");
  ActOk({"up", "1", "2"});
  // 3 was never applied: its down section (DROP TABLE t3) must not run, and
  // nothing is printed for it.
  ActOk({"down"});
  // Without a count, down reverses a single version, so 1 stays recorded for the next call.
  EXPECT_EQ(console_.out(), ReadingLine() + AppliedDown("2"));
  EXPECT_EQ(Recorded(), Versions{"1"});
  ActOk({"d"});
  EXPECT_EQ(console_.out(), ReadingLine() + AppliedDown("1"));
  // Empty history: nothing to reverse.
  ActOk({"down", "5"});
  EXPECT_EQ(console_.out(), ReadingLine());
  EXPECT_FALSE(db_->HasTable("t1"));
}

TEST_P(RunnerTest, DownCounts) {
  CreateHistory();
  for (const char* id : {"1", "2", "3", "4", "5"}) AddSql(id);
  ActOk({"up"});
  ActOk({"down", "2"});
  EXPECT_EQ(console_.out(),
            ReadingLine() + AppliedDown("5") + AppliedDown("4"));
  // The history holds 1, 2 and 3 here. A count of -1 reverses one version, 3, and leaves 1 and 2.
  ActOk({"down", "-1"});
  EXPECT_EQ(Recorded(), (Versions{"1", "2"}));
  // Zero is a valid count that reverses nothing; it is not treated as a missing count, which would
  // reverse one.
  ActOk({"down", "0"});
  EXPECT_EQ(console_.out(), ReadingLine());

  // A lone word of these forms is refused as a bad count rather than looked up as a file, even the
  // last one, which has the shape of a version.
  for (const char* word : {"3-5", "two", "20150217103000"}) {
    SCOPED_TRACE(word);
    Status s = Act({"down", word});
    EXPECT_EQ(s.kind(), ErrorKind::kBadDownCount);
    EXPECT_EQ(s.message(),
              "Wrong count to be reversed, only integer values accepted.");
    EXPECT_EQ(Recorded(), (Versions{"1", "2"}));
  }
  // More than recorded: all of them, then stop.
  ActOk({"down", "10"});
  EXPECT_EQ(console_.out(),
            ReadingLine() + AppliedDown("2") + AppliedDown("1"));
  EXPECT_EQ(Recorded(), Versions{});
}

TEST_P(RunnerTest, DownWithNamedVersions) {
  CreateHistory();
  for (const char* id : {"1000000001", "1000000002", "1000000003"}) AddSql(id);
  ActOk({"up", "1000000001", "1000000003"});
  // Long digit words name files; the unrecorded one is passed over.
  ActOk({"down", "1000000001", "1000000002,", "1000000003"});
  // Named versions are reversed newest first, whatever order they were typed in.
  EXPECT_EQ(console_.out(), ReadingLine() + AppliedDown("1000000003") +
                                AppliedDown("1000000001"));
  EXPECT_EQ(Recorded(), Versions{});
}

TEST_P(RunnerTest, RedoReversesTheNewestRecordedThenRunsUp) {
  CreateHistory();
  AddSql("1");
  AddSql("2");
  AddSql("3");
  // Leaves 3 pending, so the redo below shows that its up pass applies every pending file and not
  // just the one reversed.
  ActOk({"up", "1", "2"});
  ActOk({"redo"});
  // The reading line appears twice because redo is a down pass followed by an up pass, and each
  // announces its own reading.
  EXPECT_EQ(console_.out(), ReadingLine() + AppliedDown("2") + ReadingLine() +
                                Skipped("1") + AppliedUp("2") + AppliedUp("3"));
  EXPECT_EQ(Recorded(), (Versions{"1", "2", "3"}));
}

TEST_P(RunnerTest, RedoWithNamedVersions) {
  CreateHistory();
  AddSql("1");
  AddSql("2");
  AddSql("3");
  ActOk({"up"});
  ActOk({"r", "3", "2"});
  // Only 2, the smallest named version, is reversed, although 3 is newer and recorded. The up pass
  // then covers both names and finds 3 already executed.
  EXPECT_EQ(console_.out(), ReadingLine() + AppliedDown("2") + ReadingLine() +
                                AppliedUp("2") + Running(Path("3")) +
                                "3 -> Its already executed.\n" +
                                Migrated(Path("3"), "UP"));
  EXPECT_EQ(Recorded(), (Versions{"1", "2", "3"}));

  // The smallest named version is reversed only when it is recorded.
  ActOk({"down", "1,"});  // a word naming a file, not a count
  ActOk({"redo", "1", "2"});
  // Two reading lines in a row mean the down pass reversed nothing: 1 was no longer recorded, and
  // 2 was not taken in its place.
  EXPECT_EQ(console_.out(), ReadingLine() + ReadingLine() + AppliedUp("1") +
                                Running(Path("2")) +
                                "2 -> Its already executed.\n" +
                                Migrated(Path("2"), "UP"));
  EXPECT_EQ(Recorded(), (Versions{"1", "2", "3"}));

  Status missing = Act({"redo", "9"});
  EXPECT_EQ(missing.message(),
            "Version number of the file mentioned is wrong.");
}

// A recorded version without a file is never passed over for an older one:
// down and redo without versions refuse, naming it; named versions and
// counts that stop short of it run.
TEST_P(RunnerTest, DownRefusesWhenAVersionToReverseHasNoFile) {
  CreateHistory();
  for (const char* id : {"1", "2", "3", "4"}) AddSql(id);
  ActOk({"up"});
  // Only the files go; the history still records 4 and 2. The removals are asserted because every
  // case below depends on them.
  ASSERT_EQ(std::remove(Path("4").c_str()), 0);
  ASSERT_EQ(std::remove(Path("2").c_str()), 0);
  const std::string ways_out =
      "Nothing was run: an older migration is never reversed in place of a "
      "newer one.";
  struct Case {
    Versions action;
    std::string message;
  };
  // Counts run from the newest recorded version: down 1 meets 4, which has no file, while down 3
  // covers 4, 3 and 2, of which two have none.
  const Case cases[] = {
      {{"down"},
       "The newest recorded version has no migration file, so down cannot "
       "reverse it:\n  4\n"},
      {{"d", "1"},
       "The newest recorded version has no migration file, so down cannot "
       "reverse it:\n  4\n"},
      {{"redo"},
       "The newest recorded version has no migration file, so redo cannot "
       "reverse it:\n  4\n"},
      {{"down", "3"},
       "2 of the 3 newest recorded versions (those down 3 would reverse) have "
       "no migration file:\n  4\n  2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action.back());
    // A dry run must refuse exactly as a real run does, rather than show a plan that could not be
    // carried out.
    for (bool dry : {false, true}) {
      shape_.dry_run = dry;
      Status s = Act(c.action);
      EXPECT_EQ(s.kind(), ErrorKind::kRefused);
      // Searching backwards from position 0 can match only at the start, so this checks the
      // beginning of the message and leaves the rest free.
      EXPECT_EQ(s.message().rfind(c.message + ways_out, 0), 0u) << s.message();
      EXPECT_NE(s.message().find("\"quillfen unmark VERSION\""),
                std::string::npos);
    }
    // Act passes shape_ to each new Runner, so leaving this set would turn the later downs into
    // dry runs.
    shape_.dry_run = false;
    EXPECT_EQ(Recorded(), (Versions{"1", "2", "3", "4"}));
    // Version 3 still has its file and would be the next candidate after 4, so its table shows
    // that nothing was reversed instead.
    EXPECT_TRUE(db_->HasTable("t3"));
  }
  // A count of zero covers no recorded version, so the missing files do not matter and the action
  // succeeds.
  ActOk({"down", "0"});
  ActOk({"down", "3.json.qlfen"});  // named: as it always was
  EXPECT_EQ(console_.out(), ReadingLine() + AppliedDown("3"));
  EXPECT_EQ(Recorded(), (Versions{"1", "2", "4"}));
}

TEST_P(RunnerTest, OtherFormatAndEmptyDirectory) {
  CreateHistory();
  ActOk({"up"});
  EXPECT_EQ(console_.out(), ReadingLine() + "No migration files present.\n");
  AddSql("1");
  // The next Runner takes its file format from this setting, so 1.json.qlfen is no longer listed
  // and the directory counts as empty.
  config_.MigrationOutputFormat = "xml";
  ActOk({"up", "1"});  // named versions cannot run from an empty listing
  EXPECT_EQ(console_.out(), ReadingLine() + "No migration files present.\n");
  EXPECT_EQ(Recorded(), Versions{});
}

TEST_P(RunnerTest, HistoryTableNameIsQuoted) {
  // Holds a space and all three quote characters, and must be set before CreateHistory, which
  // names the table from config_. Recorded() queries the default table name, so this test judges
  // by output alone.
  config_.MigrationTableName = "odd \"name' `x";
  CreateHistory();
  AddSql("1");
  ActOk({"up"});
  ActOk({"up"});
  // The skip proves that the row written by the first up was found again under the quoted name.
  EXPECT_EQ(console_.out(), ReadingLine() + Skipped("1"));
  ActOk({"down"});
  EXPECT_EQ(console_.out(), ReadingLine() + AppliedDown("1"));
}

INSTANTIATE_TEST_SUITE_P(AllDatabases, RunnerTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

// A plain test without a server parameter, since the refusal comes before any connection is
// needed.
TEST(RunnerPreconditionTest, NeedsDatabaseNameAndForServersAUser) {
  const std::string kMissing =
      "Either Database Name or Username is not mentioned, or both are missed "
      "to mention.";
  struct Case {
    const char* name;
    const char* db_type;
    const char* db_name;
    const char* user;
  };
  // SQLite appears only without a database name, as a missing user is an error just for the server
  // databases.
  const Case cases[] = {
      {"no name", "sqlite3", "", ""},
      {"no user for mysql", "mysql", "shop", ""},
      {"no user for postgres", "postgres", "shop", ""},
      {"no name, user given", "mysql", "", "me"},
  };
  Catalogue catalogue;
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config config;
    config.DbType = c.db_type;
    config.DbName = c.db_name;
    config.DbUsername = c.user;
    config.MigrationDirectory = dir.path() + "/";
    CapturedConsole console;
    Status s =
        RunnerFor(config, Secret(), catalogue, console.console()).runner.Up({});
    EXPECT_EQ(s.kind(), ErrorKind::kSettings);
    EXPECT_EQ(s.message(), kMissing);
    // Not even the reading line is printed, so the settings are checked before the pass announces
    // itself.
    EXPECT_EQ(console.out(), "");
  }
}

}  // namespace
}  // namespace quillfen::runner_testing
