// Hostile input through the built binary on SQLite, MariaDB and PostgreSQL:
// migration files that must be refused before anything runs, free SQL
// whose first line is a comment, and what the run refuses to read.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/file_lock.h"
#include "runner_e2e_support.h"

namespace quillfen::e2e {
namespace {

class HardeningE2eTest : public DatabaseE2eTest {
 protected:
  void SetUp() override {
    DatabaseE2eTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
    Result<std::unique_ptr<Connection>> c = db_->Connect();
    ASSERT_TRUE(c.ok()) << c.status().message();
    ASSERT_TRUE((*c)->Execute("CREATE TABLE victim (aa INT)").ok());
  }
};

INSTANTIATE_TEST_SUITE_P(AllDatabases, HardeningE2eTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

// Each file is refused as a whole: nothing of it runs, nothing is recorded.
TEST_P(HardeningE2eTest, HostileMigrationFilesAreInvalid) {
  const std::string deep = std::string(150000, '[') + std::string(150000, ']');
  struct Case {
    const char* name;
    std::string json;  // empty: a FIFO takes the file's place
    std::string reason;
    // Refused when the file is read (status too), not only when the section
    // is about to run.
    bool when_read = true;
  } cases[] = {
      {"NUL byte in stored SQL",
       R"({"id": "1", "up": {"sql": "CREATE TABLE a (x INT);\u0000CREATE TABLE b (x INT);"}})",
       "member \"up.sql\" holds a NUL byte"},
      {"NUL byte in a name",
       R"({"id": "1", "up": {"createTable": [{"tableName": "a\u0000b", "columns": [{"fieldname": "x", "datatype": "int"}]}]}})",
       "member \"up.createTable[0].tableName\" holds a NUL byte"},
      {"statement in the index type",
       R"({"id": "1", "up": {"addIndex": [{"tableName": "victim", "indexType": "unique index i1 on victim(aa); drop table victim; create", "columns": [{"fieldname": "aa"}]}]}})",
       "member \"up.addIndex[0].indexType\" is not one word of ASCII "
       "letters: \"unique index i1 on victim(aa); drop table victim; "
       "create\""},
      {"statement in a constraint member",
       R"({"id": "1", "up": {"createTable": [{"tableName": "a", "columns": [{"fieldname": "x", "datatype": "int", "primaryKey": "true); DROP TABLE victim; --"}]}]}})",
       "member \"up.createTable[0].columns[0].primaryKey\" must be \"true\" "
       "or left out: \"true); DROP TABLE victim; --\""},
      {"two operations in the section",
       R"({"id": "1", "up": {"createTable": [{"tableName": "a", "columns": [{"fieldname": "x", "datatype": "int"}]}], "dropTable": [{"tableName": "victim"}]}})",
       "the up section holds more than one schema operation (CreateTable, "
       "DropTable); a section may hold only one",
       false},
      {"nested far too deep", R"({"id": "1", "x": )" + deep + R"(, "y": 1})",
       "invalid JSON at byte 80: nested more than 64 levels deep"},
      {"a FIFO", "", "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir_.path() + "/1.json.qlfen";
    unlink(file.c_str());
    if (c.json.empty()) {
      ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    } else {
      dir_.Write("1.json.qlfen", c.json);
    }
    for (const char* action : {"up", "status"}) {
      SCOPED_TRACE(action);
      if (std::string(action) == "status" && !c.when_read) continue;
      RunOutput r = Quillfen({action});
      EXPECT_EQ(r.exit_code, 1);
      const std::string error =
          Error("Invalid migration file ./1.json.qlfen: " + c.reason);
      // status reads every file before it prints anything.
      EXPECT_EQ(r.out,
                std::string(action) == "up"
                    ? Prompt() + Info("Reading migration files...") + error
                    : Prompt() + error);
    }
    EXPECT_EQ(Recorded(), Versions{});
    EXPECT_TRUE(db_->HasTable("victim"));
    EXPECT_FALSE(db_->HasTable("a"));
    EXPECT_FALSE(db_->HasTable("b"));
  }
}

// A comment on the first line of free SQL ends with that line; the
// statement after it runs.
TEST_P(HardeningE2eTest, FreeSqlAfterACommentLineRuns) {
  RunOptions options;
  options.cwd = dir_.path();
  options.stdin_text = Input() + "-- add a table\nCREATE TABLE c (a INT);\n";
  RunOutput add = RunQuillfen(Args({"add", "sql"}), options);
  ASSERT_EQ(add.exit_code, 0) << add.err;
  RunOutput up = Quillfen({"up"});
  EXPECT_EQ(up.exit_code, 0) << up.out << up.err;
  EXPECT_NE(up.out.find(Prefix(GetParam()) +
                        "-- add a table\nCREATE TABLE c (a INT);\n"),
            std::string::npos)
      << up.out;
  EXPECT_TRUE(db_->HasTable("c"));
  EXPECT_EQ(Recorded().size(), 1u);
}

// A migration directory that cannot be listed is an error for every action
// that reads it, and never passes the status gate.
TEST_P(HardeningE2eTest, UnreadableMigrationDirectoryIsAnError) {
  // Unlike permissions, a plain file stands in even for root: the settings
  // file names it as it stands.
  dir_.Write("plain", "");
  dir_.Write("quillfen.conf.json", R"({"MigrationDirectory": "plain"})");
  for (const std::vector<std::string>& action : {std::vector<std::string>{"up"},
                                                 {"down"},
                                                 {"redo"},
                                                 {"status"},
                                                 {"status", "--exit-code"}}) {
    SCOPED_TRACE(action.front());
    RunOutput r = Quillfen(action);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find(Error(
                  "Cannot read the migration directory: list plain: not a "
                  "directory")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("No migration files present."), std::string::npos);
  }
  if (geteuid() != 0) {
    ASSERT_EQ(mkdir((dir_.path() + "/closed").c_str(), 0), 0);
    dir_.Write("quillfen.conf.json", R"({"MigrationDirectory": "closed/"})");
    RunOutput r = Quillfen({"status", "--exit-code"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("list closed/: permission denied"), std::string::npos)
        << r.out;
    chmod((dir_.path() + "/closed").c_str(), 0700);
  }
}

// SQLite's run lock is held for the whole run, with or without
// transactions: while another holder has it, nothing is applied.
TEST(SqliteRunLockE2eTest, RunsWaitForTheLockFileAndGiveUp) {
  QF_SCRATCH_DATABASE(db, Server::kSqlite);
  TempDir dir;
  dir.Write("1.json.qlfen", MigrationJson("1", "CREATE TABLE t1 (a INT)", ""));
  const std::string file = db.settings().database;
  RunOptions options;
  options.cwd = dir.path();
  const std::vector<std::string> target = {"-dbType=sqlite3", "-d", file,
                                           "-lockTimeout=0"};
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), target.begin(), target.end());
    return RunQuillfen(args, options);
  };
  ASSERT_EQ(run({"create"}).exit_code, 0);

  FileLock other;
  ASSERT_EQ(other.TryLock(file + "-quillfen-lock").value(), true);
  for (const std::vector<std::string>& action :
       {std::vector<std::string>{"up"}, {"-noTransaction", "up"}}) {
    RunOutput r = run(action);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, Info("Reading migration files...") +
                         Error("Gave up after 0 seconds waiting for the run "
                               "lock of the SQLite database " +
                               file + " (lock file " + file +
                               "-quillfen-lock): another run still holds it "
                               "(-lockTimeout sets how long to wait)."));
  }
  EXPECT_FALSE(db.HasTable("t1"));

  other.Release();
  EXPECT_EQ(run({"up"}).exit_code, 0);
  EXPECT_TRUE(db.HasTable("t1"));
}

}  // namespace
}  // namespace quillfen::e2e
