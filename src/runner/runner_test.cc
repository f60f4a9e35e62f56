// The runner against real databases: one body per scenario, run on SQLite,
// MariaDB and PostgreSQL. Migration files are written into a temp directory;
// each action runs on a fresh Runner, as one process would.
#include "runner/runner.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "datatypes/catalogue.h"
#include "document/codec.h"
#include "gtest/gtest.h"
#include "testing/captured_console.h"
#include "testing/scratch_database.h"
#include "testing/server_settings.h"
#include "testing/temp_dir.h"

namespace quillfen {
namespace {

using ::quillfen::testing::CapturedConsole;
using ::quillfen::testing::ScratchDatabase;
using ::quillfen::testing::Server;
using ::quillfen::testing::TempDir;
using Versions = std::vector<std::string>;

std::string Running(const std::string& path) {
  return FrameOpen(Label::kRunning) + path + std::string(FrameClose()) + " - ";
}
std::string Migrated(const std::string& path, const std::string& dir) {
  return Framed(Label::kSuccess, path + " Migrated " + dir + ".") + "\n";
}
std::string ReadingLine() {
  return Framed(Label::kInfo, "Reading migration files...") + "\n";
}
std::string Executing(const std::string& id) {
  return "Executing ID :  " + id + "\n";
}

std::string StatementPrefix(Server s) {
  switch (s) {
    case Server::kSqlite:
      return "SQLite3---";
    case Server::kMariaDb:
      return "MySQL---";
    case Server::kPostgres:
      return "Postgres---";
  }
  return "";
}

class RunnerTest : public ::testing::TestWithParam<Server> {
 protected:
  void SetUp() override {
    QF_REQUIRE_SERVER(server, GetParam());
    db_ = std::make_unique<ScratchDatabase>(server);
    ASSERT_TRUE(db_->status().ok()) << db_->status().message();
    config_ = db_->config();
    config_.MigrationDirectory = dir_.path() + "/";
  }

  // Creates the history table, as "quillfen create" does.
  void CreateHistory() {
    Status s =
        Runner(config_, catalogue_, console_.console()).createMigration();
    ASSERT_TRUE(s.ok()) << s.message();
    console_.Clear();
  }

  // Writes <id>.json.qlfen whose up section creates table t<id> and whose
  // down section drops it, as stored SQL.
  std::string AddSql(const std::string& id) {
    Migration m;
    m.ID = id;
    m.Up.Sql = "CREATE TABLE t" + id + " (a INT)";
    m.Down.Sql = "DROP TABLE t" + id;
    return Write(m);
  }
  std::string Write(const Migration& m) { return Write(m.ID, EncodeJson(m)); }
  std::string Write(const std::string& name, const std::string& json) {
    dir_.Write(name + ".json.qlfen", json);
    return Path(name);
  }
  std::string Path(const std::string& name) const {
    return config_.MigrationDirectory + name + ".json.qlfen";
  }

  // One action on a fresh Runner; redo is its two passes on one Runner.
  Status Act(const std::vector<std::string>& argArray) {
    console_.Clear();
    Runner runner(config_, catalogue_, console_.console());
    const std::string& action = argArray.front();
    if (action == "redo" || action == "r") {
      QF_RETURN_IF_ERROR(runner.migrateUpDown("down", action, argArray));
      return runner.migrateUpDown("up", action, argArray);
    }
    const std::string updown =
        action == "d" || action == "down" ? "down" : "up";
    return runner.migrateUpDown(updown, action, argArray);
  }
  void ActOk(const std::vector<std::string>& argArray) {
    Status s = Act(argArray);
    ASSERT_TRUE(s.ok()) << s.message() << "\n" << console_.out();
  }

  Versions Recorded() {
    return db_->Column(
        "SELECT version FROM schema_migrations ORDER BY version");
  }
  // The SQL line the dialect prints before running `sql`.
  std::string Stmt(const std::string& sql) const {
    return StatementPrefix(GetParam()) + sql + "\n";
  }
  // The lines of applying or reversing AddSql(id).
  std::string AppliedUp(const std::string& id) {
    return Running(Path(id)) + Executing(id) +
           Stmt("CREATE TABLE t" + id + " (a INT)") + Migrated(Path(id), "UP");
  }
  std::string AppliedDown(const std::string& id) {
    return Running(Path(id)) + Executing(id) + Stmt("DROP TABLE t" + id) +
           Migrated(Path(id), "DOWN");
  }
  std::string Skipped(const std::string& id) {
    return Running(Path(id)) + Migrated(Path(id), "UP");
  }

  TempDir dir_;
  Catalogue catalogue_;
  CapturedConsole console_;
  std::unique_ptr<ScratchDatabase> db_;
  Config config_;
};

TEST_P(RunnerTest, UpAppliesPendingFilesAscendingThenFindsNothingToDo) {
  CreateHistory();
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
  EXPECT_EQ(console_.out(), ReadingLine() + Running(Path("2")) +
                                "2 -> Its already executed.\n" +
                                Migrated(Path("2"), "UP") + AppliedUp("3"));
  EXPECT_EQ(Recorded(), (Versions{"2", "3"}));

  Status missing = Act({"up", "1", "9"});
  EXPECT_EQ(missing.kind(), ErrorKind::kRuntime);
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
  ActOk({"down", "-1"});
  EXPECT_EQ(Recorded(), (Versions{"1", "2"}));
  ActOk({"down", "0"});
  EXPECT_EQ(console_.out(), ReadingLine());

  for (const char* word : {"3-5", "two", "20150217103000"}) {
    SCOPED_TRACE(word);
    Status s = Act({"down", word});
    EXPECT_EQ(s.kind(), ErrorKind::kRuntime);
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
  EXPECT_EQ(console_.out(), ReadingLine() + AppliedDown("1000000003") +
                                AppliedDown("1000000001"));
  EXPECT_EQ(Recorded(), Versions{});
}

TEST_P(RunnerTest, RedoReversesTheNewestRecordedThenRunsUp) {
  CreateHistory();
  AddSql("1");
  AddSql("2");
  AddSql("3");
  ActOk({"up", "1", "2"});
  ActOk({"redo"});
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
  EXPECT_EQ(console_.out(), ReadingLine() + AppliedDown("2") + ReadingLine() +
                                AppliedUp("2") + Running(Path("3")) +
                                "3 -> Its already executed.\n" +
                                Migrated(Path("3"), "UP"));
  EXPECT_EQ(Recorded(), (Versions{"1", "2", "3"}));

  // The smallest named version is reversed only when it is recorded.
  ActOk({"down", "1,"});  // a word naming a file, not a count
  ActOk({"redo", "1", "2"});
  EXPECT_EQ(console_.out(), ReadingLine() + ReadingLine() + AppliedUp("1") +
                                Running(Path("2")) +
                                "2 -> Its already executed.\n" +
                                Migrated(Path("2"), "UP"));
  EXPECT_EQ(Recorded(), (Versions{"1", "2", "3"}));

  Status missing = Act({"redo", "9"});
  EXPECT_EQ(missing.message(),
            "Version number of the file mentioned is wrong.");
}

TEST_P(RunnerTest, InvalidFileStopsTheRun) {
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"malformed", "{\"id\": \"2\", \"up\": "},
      {"no id", "{\"up\": {\"sql\": \"CREATE TABLE t2 (a INT)\"}}"},
      {"zero id", "{\"id\": \"0\"}"},
      {"letters in id", "{\"id\": \"2x\"}"},
      {"id too long", "{\"id\": \"1234567890123456\"}"},
  };
  CreateHistory();
  AddSql("1");
  AddSql("3");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bad = Write("2", c.content);
    Status s = Act({"up"});
    EXPECT_EQ(s.kind(), ErrorKind::kRuntime);
    EXPECT_EQ(s.report(), Report::kErrorLine);
    EXPECT_EQ(s.message().find("Invalid migration file " + bad + ": "), 0u)
        << s.message();
    EXPECT_EQ(console_.out(), ReadingLine() + AppliedUp("1"));
    EXPECT_EQ(Recorded(), Versions{"1"});
    EXPECT_FALSE(db_->HasTable("t3"));

    // Reversing stops at it too, before reaching the recorded 1.
    EXPECT_EQ(Act({"down"}).kind(), ErrorKind::kRuntime);
    EXPECT_EQ(Recorded(), Versions{"1"});
    ActOk({"down", "1,"});  // named: only that file is read
  }
}

TEST_P(RunnerTest, FailingStatementStopsTheRunWithEarlierFilesRecorded) {
  CreateHistory();
  AddSql("1");
  Migration bad;
  bad.ID = "2";
  bad.Up.Sql = "CREATE TABLE t1 (a INT)";  // t1 exists already
  Write(bad);
  AddSql("3");
  Status s = Act({"up"});
  EXPECT_EQ(s.kind(), ErrorKind::kRuntime);
  EXPECT_FALSE(s.message().empty());
  EXPECT_EQ(Recorded(), Versions{"1"});
  EXPECT_FALSE(db_->HasTable("t3"));
  EXPECT_EQ(console_.out().find(Migrated(Path("2"), "UP")), std::string::npos);
}

// Scenarios that need a server to lose.
class RunnerServerTest : public RunnerTest {};

TEST_P(RunnerServerTest, ConnectionLostInTheMiddleOfARun) {
  CreateHistory();
  AddSql("1");
  Migration kill;
  kill.ID = "2";
  kill.Up.Sql = GetParam() == Server::kPostgres
                    ? "SELECT pg_terminate_backend(pg_backend_pid())"
                    : "KILL CONNECTION_ID()";
  Write(kill);
  AddSql("3");
  Status s = Act({"up"});
  EXPECT_EQ(s.kind(), ErrorKind::kRuntime);
  EXPECT_FALSE(s.message().empty());
  EXPECT_EQ(Recorded(), Versions{"1"});
  EXPECT_TRUE(db_->HasTable("t1"));
  EXPECT_FALSE(db_->HasTable("t3"));
}

TEST_P(RunnerTest, UnreachableDatabaseFailsBeforeAnyFile) {
  AddSql("1");
  if (GetParam() == Server::kSqlite) {
    config_.DbName = dir_.File("no/such/dir/db.sqlite3");
  } else {
    config_.DbPort = "1";  // nothing listens there
  }
  Status s = Act({"up"});
  EXPECT_EQ(s.kind(), ErrorKind::kRuntime);
  EXPECT_FALSE(s.message().empty());
  if (!config_.DbPassword.empty()) {
    EXPECT_EQ(s.message().find(config_.DbPassword), std::string::npos)
        << "password in " << s.message();
  }
  EXPECT_EQ(console_.out(), ReadingLine());
  EXPECT_EQ(
      Runner(config_, catalogue_, console_.console()).createMigration().kind(),
      ErrorKind::kRuntime);
}

TEST_P(RunnerTest, MissingHistoryTableFailsTheRun) {
  AddSql("1");
  for (const char* action : {"up", "down", "redo"}) {
    SCOPED_TRACE(action);
    Status s = Act({action});
    EXPECT_EQ(s.kind(), ErrorKind::kRuntime);
    EXPECT_FALSE(s.message().empty());
    EXPECT_FALSE(db_->HasTable("t1"));
  }
}

TEST_P(RunnerTest, CreatingTheHistoryTableTwiceFails) {
  CreateHistory();
  Status again =
      Runner(config_, catalogue_, console_.console()).createMigration();
  EXPECT_EQ(again.kind(), ErrorKind::kRuntime);
  EXPECT_FALSE(again.message().empty());
  EXPECT_EQ(Recorded(), Versions{});
}

TEST_P(RunnerTest, OtherFormatAndEmptyDirectory) {
  CreateHistory();
  ActOk({"up"});
  EXPECT_EQ(console_.out(), ReadingLine() + "No migration files present.\n");
  AddSql("1");
  config_.MigrationOutputFormat = "xml";
  ActOk({"up", "1"});  // named versions cannot run from an empty listing
  EXPECT_EQ(console_.out(), ReadingLine() + "No migration files present.\n");
  EXPECT_EQ(Recorded(), Versions{});
}

TEST_P(RunnerTest, HistoryTableNameIsQuoted) {
  config_.MigrationTableName = "odd \"name' `x";
  CreateHistory();
  AddSql("1");
  ActOk({"up"});
  ActOk({"up"});
  EXPECT_EQ(console_.out(), ReadingLine() + Skipped("1"));
  ActOk({"down"});
  EXPECT_EQ(console_.out(), ReadingLine() + AppliedDown("1"));
}

INSTANTIATE_TEST_SUITE_P(AllDatabases, RunnerTest,
                         ::testing::Values(Server::kSqlite, Server::kMariaDb,
                                           Server::kPostgres),
                         [](const ::testing::TestParamInfo<Server>& info) {
                           return ::quillfen::testing::ServerName(info.param);
                         });

TEST_P(RunnerServerTest, OneSessionServesTheWholeRunAndIsClosedAfter) {
  const bool pg = GetParam() == Server::kPostgres;
  const std::string session_id = pg ? "pg_backend_pid()" : "CONNECTION_ID()";
  const std::string others =
      pg ? "SELECT count(*) FROM pg_stat_activity WHERE datname = "
           "current_database() AND pid <> pg_backend_pid()"
         : "SELECT count(*) FROM information_schema.PROCESSLIST WHERE DB = "
           "DATABASE() AND ID <> CONNECTION_ID()";
  CreateHistory();
  db_->Column("CREATE TABLE sessions (p BIGINT)");
  for (const char* id : {"1", "2", "3"}) {
    Migration m;
    m.ID = id;
    m.Up.Sql = m.Down.Sql = "INSERT INTO sessions SELECT " + session_id;
    Write(m);
  }
  // Every section of a redo's two passes records the session it ran in.
  ActOk({"up", "1", "2"});
  db_->Column("DELETE FROM sessions");
  ActOk({"redo"});
  EXPECT_EQ(db_->Column("SELECT count(*) FROM sessions"), Versions{"3"});
  EXPECT_EQ(db_->Column("SELECT count(DISTINCT p) FROM sessions"),
            Versions{"1"});

  // The Runner's session ends with it (the server notices asynchronously).
  Versions left;
  for (int i = 0; i < 100; ++i) {
    left = db_->Column(others);
    if (left == Versions{"0"}) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(left, Versions{"0"});
}

INSTANTIATE_TEST_SUITE_P(Servers, RunnerServerTest,
                         ::testing::Values(Server::kMariaDb, Server::kPostgres),
                         [](const ::testing::TestParamInfo<Server>& info) {
                           return ::quillfen::testing::ServerName(info.param);
                         });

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
    Status s = Runner(config, catalogue, console.console())
                   .migrateUpDown("up", "up", {"up"});
    EXPECT_EQ(s.kind(), ErrorKind::kRuntime);
    EXPECT_EQ(s.message(), kMissing);
    EXPECT_EQ(s.report(), Report::kErrorLine);
    EXPECT_EQ(console.out(), "");
  }
}

}  // namespace
}  // namespace quillfen
