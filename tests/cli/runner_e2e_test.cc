// The up, down, redo and create actions through the built binary, as a user
// runs them: migration files written in the JSON form into a temp directory,
// exact standard output, exit statuses, on SQLite, MariaDB and PostgreSQL.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "runner_e2e_support.h"

namespace quillfen::e2e {
namespace {

// Each test writes migration files into the fixture's temp directory, runs the binary on them and
// compares standard output, exit status and recorded versions with text built here. Add writes a
// file that creates and drops one table, and Up and Down build the output block a run prints for
// that file, so the SQL text must stay equal in all three. Runs within a test share one database
// and directory, so each step's expectation depends on the steps before it. The configuration file
// test stands apart, with its own directory and settings.
class RunnerE2eTest : public DatabaseE2eTest {
 protected:
  void Add(const std::string& id) {
    dir_.Write(id + ".json.qlfen",
               MigrationJson(id, "CREATE TABLE t" + id + " (a INT)",
                             "DROP TABLE t" + id));
  }
  // Used for expected output only: the binary prints paths relative to its working directory,
  // while Add passes the bare file name.
  static std::string Path(const std::string& id) {
    return "./" + id + ".json.qlfen";
  }
  // RunningPiece ends without a newline, so the ID follows on the same line. A failing statement
  // ends the block after its SQL, which is why the failure tests spell that block out instead of
  // calling this.
  std::string Up(const std::string& id) const {
    return RunningPiece(Path(id)) + "Executing ID :  " + id + "\n" +
           Prefix(GetParam()) + "CREATE TABLE t" + id + " (a INT)\n" +
           Success(Path(id) + " Migrated UP.");
  }
  std::string Down(const std::string& id) const {
    return RunningPiece(Path(id)) + "Executing ID :  " + id + "\n" +
           Prefix(GetParam()) + "DROP TABLE t" + id + "\n" +
           Success(Path(id) + " Migrated DOWN.");
  }
};

TEST_P(RunnerE2eTest, CreateUpDownRedo) {
  RunOutput create = Quillfen({"create"});
  EXPECT_EQ(create.exit_code, 0) << create.err;
  EXPECT_EQ(create.out, Prompt() + Done());
  // The confirmation goes to standard error, which leaves only the prompt and the DONE line for
  // the exact comparison above.
  EXPECT_NE(create.err.find("Table Created Successfully."), std::string::npos)
      << create.err;

  Add("20150217103000");
  Add("20150218103000");
  RunOutput up = Quillfen({"up"});
  EXPECT_EQ(up.exit_code, 0) << up.err;
  EXPECT_EQ(up.out, Prompt() + Info("Reading migration files...") +
                        Up("20150217103000") + Up("20150218103000") + Done());
  EXPECT_EQ(up.err, "");

  // Without a count, down reverses just the newest applied version, so 20150217103000 stays
  // applied for redo to work on.
  RunOutput down = Quillfen({"down"});
  EXPECT_EQ(down.exit_code, 0) << down.err;
  EXPECT_EQ(down.out, Prompt() + Info("Reading migration files...") +
                          Down("20150218103000") + Done());

  // Redo reverses the one version still applied, then applies everything pending. The earlier down
  // left 20150218103000 pending, so one DOWN is followed by two UPs, and each phase prints its own
  // reading line.
  RunOutput redo = Quillfen({"redo"});
  EXPECT_EQ(redo.exit_code, 0) << redo.err;
  EXPECT_EQ(redo.out, Prompt() + Info("Reading migration files...") +
                          Down("20150217103000") +
                          Info("Reading migration files...") +
                          Up("20150217103000") + Up("20150218103000") + Done());
  EXPECT_EQ(Recorded(), (Versions{"20150217103000", "20150218103000"}));

  // The history table exists by now, so a second create fails and prints no DONE line.
  RunOutput again = Quillfen({"create"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(again.out, Prompt());
  EXPECT_FALSE(again.err.empty());
}

TEST_P(RunnerE2eTest, FailuresExitOneWithoutDone) {
  ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
  Add("1");
  // Migration 1 has already created t1 when this runs, so the statement fails on every database.
  dir_.Write("2.json.qlfen", MigrationJson("2", "CREATE TABLE t1 (a INT)", ""));
  Add("3");

  RunOutput failing = Quillfen({"up"});
  EXPECT_EQ(failing.exit_code, 1);
  // 1 applied; 2 fails in its statement and gets no [SUCCESS]; 3 not reached.
  EXPECT_EQ(failing.out, Prompt() + Info("Reading migration files...") +
                             Up("1") + RunningPiece(Path("2")) +
                             "Executing ID :  2\n" + Prefix(GetParam()) +
                             "CREATE TABLE t1 (a INT)\n");
  EXPECT_FALSE(failing.err.empty()) << "the database error is printed";
  // MySQL keeps what ran, so its report says what that was: here nothing.
  EXPECT_EQ(
      failing.err.find("./2.json.qlfen failed before any of its "
                       "statements took effect:\n  failed:  the stored "
                       "SQL: CREATE TABLE t1 (a INT)\nVersion 2 was not "
                       "recorded in the history table.\n") != std::string::npos,
      GetParam() == Server::kMariaDb)
      << failing.err;
  // Versions are recorded one by one: the failure of 2 does not undo 1.
  EXPECT_EQ(Recorded(), Versions{"1"});

  // Every file is read before anything runs: 3 is not applied.
  dir_.Write("2.json.qlfen", "{\"id\": \"2a\"}");
  RunOutput invalid = Quillfen({"up"});
  EXPECT_EQ(invalid.exit_code, 1);
  EXPECT_EQ(invalid.out,
            Prompt() + Info("Reading migration files...") +
                Error("Invalid migration file ./2.json.qlfen: ID \"2a\" is not "
                      "a valid version (1 to 15 decimal digits, not all "
                      "zeros)"));

  // The invalid 2.json.qlfen is still in place, yet the count is what gets reported, and on
  // standard error rather than standard output.
  RunOutput count = Quillfen({"down", "3-5"});
  EXPECT_EQ(count.exit_code, 1);
  EXPECT_EQ(count.out, Prompt() + Info("Reading migration files..."));
  EXPECT_NE(count.err.find(Frame(
                "31", "ERROR",
                "Wrong count to be reversed, only integer values accepted.")),
            std::string::npos)
      << count.err;

  // Version 1 has a file and 7 has none; one unknown version is enough to refuse the whole run.
  RunOutput named = Quillfen({"up", "1", "7"});
  EXPECT_EQ(named.exit_code, 1);
  EXPECT_EQ(named.out,
            Prompt() + Info("Reading migration files...") +
                Error("Any one of the version number of the file mentioned is "
                      "wrong."));
  EXPECT_EQ(Recorded(), Versions{"1"});
}

// With both streams in one file (a CI log), what was sent to the database
// stands before the error it gave, and nothing of standard output is lost.
TEST_P(RunnerE2eTest, OneStreamKeepsTheOrder) {
  ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
  Add("1");
  dir_.Write("2.json.qlfen", MigrationJson("2", "CREATE TABLE t1 (a INT)", ""));
  // Built by hand because Quillfen() has no way to ask for one_stream; the other fields match what
  // it sets.
  RunOptions options;
  options.cwd = dir_.path();
  options.stdin_text = Input();
  options.one_stream = true;
  RunOutput run = RunQuillfen(Args({"up"}), options);
  EXPECT_EQ(run.exit_code, 1);
  const std::string before = Prompt() + Info("Reading migration files...") +
                             Up("1") + RunningPiece(Path("2")) +
                             "Executing ID :  2\n" + Prefix(GetParam()) +
                             "CREATE TABLE t1 (a INT)\n";
  // Must be fatal: if the output were shorter than the expected text, the substr below would
  // throw.
  ASSERT_EQ(run.out.substr(0, before.size()), before);
  const std::string after = run.out.substr(before.size());
  EXPECT_NE(after.find("t1"), std::string::npos) << "the database error";
  // Nothing may start after the error, so the rest holds neither a further RUNNING piece nor a
  // success line.
  EXPECT_EQ(after.find("\x1b[33mRUNNING"), std::string::npos) << after;
  EXPECT_EQ(after.find("Migrated UP"), std::string::npos) << after;
}

// A suite is instantiated by its class name, so this empty subclass keeps the helpers while
// running its test on the two servers only; the SQLite flags carry no port to override.
class RunnerE2eServerTest : public RunnerE2eTest {};

TEST_P(RunnerE2eServerTest, UnreachableServerIsAClearFailure) {
  Add("1");
  // The second argument replaces the scratch server's port.
  RunOutput r = Quillfen({"up"}, "1");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, Prompt() + Info("Reading migration files..."));
  EXPECT_FALSE(r.err.empty());
  // The password was sent on standard input and must not be echoed in the connection error.
  EXPECT_EQ(r.err.find(db_->settings().password), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(AllDatabases, RunnerE2eTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

INSTANTIATE_TEST_SUITE_P(Servers, RunnerE2eServerTest,
                         ::testing::Values(Server::kMariaDb, Server::kPostgres),
                         ::quillfen::testing::ServerParamName);

// SQLite named by the configuration file needs no user name either.
TEST(RunnerE2eConfigTest, SqliteFromTheConfigurationFile) {
  TempDir dir;
  dir.Write("quillfen.conf.json",
            "{\n   \"DbName\": \"app.db\",\n   \"DbType\": \"sqlite3\"\n }");
  dir.Write("1.json.qlfen",
            MigrationJson("1", "CREATE TABLE t (a INT)", "DROP TABLE t"));
  // No flags and no standard input: the database is found through the configuration file in the
  // working directory, which both runs share.
  RunOptions options;
  options.cwd = dir.path();
  RunOutput create = RunQuillfen({"create"}, options);
  ASSERT_EQ(create.exit_code, 0) << create.out << create.err;
  RunOutput up = RunQuillfen({"up"}, options);
  EXPECT_EQ(up.exit_code, 0) << up.out << up.err;
  EXPECT_NE(up.out.find("SQLite3---CREATE TABLE t (a INT)"), std::string::npos)
      << up.out;

  // The flag overrides DbType while DbName still comes from the file, so only the user name is
  // lacking. The check comes before the password prompt, hence no prompt in the output.
  RunOutput missing = RunQuillfen({"-dbType=postgres", "up"}, options);
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out,
            Error("Either Database Name or Username is not mentioned, or both "
                  "are missed to mention."));
}

}  // namespace
}  // namespace quillfen::e2e
