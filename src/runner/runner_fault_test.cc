// What the runner does when things go wrong: invalid files, failing
// statements, lost or unreachable servers, a missing or doubled history
// table; and that one session serves a run. On real databases.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "runner/runner.h"
#include "runner/runner_test_fixture.h"

namespace quillfen::runner_testing {
namespace {

// Checks what a run leaves behind when it fails. A test writes migration files, runs an action
// through the fixture, then compares the returned status, the console output and the database
// itself. Tables are named after the migrations that create them, so a missing t3 shows that
// migration 3 never ran, and the history shows what counts as applied. The first suite runs on
// every database; the second breaks or counts server connections and so leaves SQLite out.
class RunnerFaultTest : public RunnerFixture {};

// Every file is read before anything runs: one invalid file stops up, down
// and redo before they change anything, named versions or not.
TEST_P(RunnerFaultTest, InvalidFileStopsTheRunBeforeAnythingRuns) {
  // The content is raw text rather than an encoded Migration, since most of these mistakes could
  // not be expressed through the struct.
  struct Case {
    const char* name;
    std::string content;
  };
  // The last two are well-formed JSON with a valid id and one misspelt key. Were unknown keys
  // ignored, migration 2 would be recorded as applied without having created anything.
  const Case cases[] = {
      {"malformed", "{\"id\": \"2\", \"up\": "},
      {"no id", "{\"up\": {\"sql\": \"CREATE TABLE t2 (a INT)\"}}"},
      {"zero id", "{\"id\": \"0\"}"},
      {"letters in id", "{\"id\": \"2x\"}"},
      {"id too long", "{\"id\": \"1234567890123456\"}"},
      {"mistyped section",
       R"({"id": "2", "up": {"createTables": [{"tableName": "t2"}]}})"},
      {"mistyped direction", R"({"id": "2", "dwn": {"sql": "DROP TABLE t2"}})"},
  };
  CreateHistory();
  // Version 1 is applied, so down and redo have something to reverse; 3 stays pending, so up has
  // something to run.
  AddSql("1");
  ActOk({"up"});
  AddSql("3");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bad = Write("2", c.content);
    // The words "3" and "1," do not mention version 2, yet these runs must fail as well: the
    // inventory covers the whole directory, not just the files planned.
    for (const Versions& action :
         {Versions{"up"}, Versions{"up", "3"}, Versions{"down"},
          Versions{"down", "1,"}, Versions{"redo"}}) {
      SCOPED_TRACE(action.back());
      Status s = Act(action);
      EXPECT_EQ(s.kind(), ErrorKind::kFile);
      EXPECT_EQ(s.message().find("Invalid migration file " + bad + ": "), 0u)
          << s.message();
      // The reading line alone: the files are checked before the session is opened.
      EXPECT_EQ(console_.out(), ReadingLine());
    }
    // Checked after all five actions: down and redo left version 1 in place, and up did not get to
    // 3.
    EXPECT_EQ(Recorded(), Versions{"1"});
    EXPECT_TRUE(db_->HasTable("t1"));
    EXPECT_FALSE(db_->HasTable("t3"));
  }
}

TEST_P(RunnerFaultTest, TwoFilesOfOneVersionStopEveryRun) {
  CreateHistory();
  AddSql("1");
  ActOk({"up"});
  Migration copy;
  copy.ID = "1";
  copy.Up.Sql = "CREATE TABLE other (a INT)";
  // The file names differ and only the ids inside collide, so comparing names would not find this.
  Write("01", EncodeJson(copy));
  AddSql("2");
  const std::string message = "Migration files " + Path("01") + " and " +
                              Path("1") +
                              " have the same id 1: a version names one "
                              "migration. Nothing was run;";
  for (const Versions& action : {Versions{"up"}, Versions{"up", "2"},
                                 Versions{"down"}, Versions{"redo"}}) {
    SCOPED_TRACE(action.back());
    Status s = Act(action);
    EXPECT_EQ(s.kind(), ErrorKind::kFile);
    // Only the start is compared; the message goes on after the semicolon.
    EXPECT_EQ(s.message().rfind(message, 0), 0u) << s.message();
  }
  // Reading the status and repairing the history are not passes, so they are called on a Runner
  // directly and must report the same clash.
  RunnerFor run(config_, db_->password(), catalogue_, console_.console());
  Runner& runner = run.runner;
  EXPECT_EQ(runner.ReadStatus().status().message().rfind(message, 0), 0u);
  EXPECT_EQ(runner.Repair().message().rfind(message, 0), 0u);
  EXPECT_EQ(Recorded(), Versions{"1"});
  EXPECT_FALSE(db_->HasTable("t2"));
  EXPECT_FALSE(db_->HasTable("other"));
}

// Outside a single transaction each migration is kept or lost by itself: 1 stays recorded, 2 fails
// and is not recorded, and 3 is never started.
TEST_P(RunnerFaultTest, FailingStatementStopsTheRunWithEarlierFilesRecorded) {
  CreateHistory();
  AddSql("1");
  Migration bad;
  bad.ID = "2";
  bad.Up.Sql = "CREATE TABLE t1 (a INT)";  // t1 exists already
  Write(bad);
  AddSql("3");
  Status s = Act({"up"});
  // Without a rollback the report says what stays applied.
  EXPECT_EQ(s.kind(), GetParam() == Server::kMariaDb
                          ? ErrorKind::kMigrationFailed
                          : ErrorKind::kDatabase);
  EXPECT_FALSE(s.message().empty());
  EXPECT_EQ(Recorded(), Versions{"1"});
  EXPECT_FALSE(db_->HasTable("t3"));
  EXPECT_EQ(console_.out().find(Migrated(Path("2"), "UP")), std::string::npos);
}

TEST_P(RunnerFaultTest, UnreachableDatabaseFailsBeforeAnyFile) {
  AddSql("1");
  // SQLite has no port to get wrong. A file in a directory that does not exist cannot be opened or
  // created, which is a database error rather than an unreachable server.
  if (GetParam() == Server::kSqlite) {
    config_.DbName = dir_.File("no/such/dir/db.sqlite3");
  } else {
    config_.DbPort = "1";  // nothing listens there
  }
  Status s = Act({"up"});
  EXPECT_EQ(s.kind(), GetParam() == Server::kSqlite ? ErrorKind::kDatabase
                                                    : ErrorKind::kUnreachable);
  EXPECT_FALSE(s.message().empty());
  // Searching for an empty password would find it at position 0 of every message and fail the
  // check, so this applies only where one is set.
  if (!config_.DbPassword.empty()) {
    EXPECT_EQ(s.message().find(config_.DbPassword), std::string::npos)
        << "password in " << s.message();
  }
  EXPECT_EQ(console_.out(), ReadingLine());
  EXPECT_EQ(CreateHistoryTable(config_, db_->password(), catalogue_,
                               console_.console())
                .kind(),
            s.kind());
}

// CreateHistory is left out on purpose. The pass reads the history before it runs a migration, so
// t1 must not appear even for up.
TEST_P(RunnerFaultTest, MissingHistoryTableFailsTheRun) {
  AddSql("1");
  for (const char* action : {"up", "down", "redo"}) {
    SCOPED_TRACE(action);
    Status s = Act({action});
    EXPECT_EQ(s.kind(), ErrorKind::kDatabase);
    // The database's own "no such table", and the way out.
    EXPECT_TRUE(s.message().ends_with(
        " (the history table schema_migrations does not exist in this "
        "database: \"quillfen create\" creates it)"))
        << s.message();
    EXPECT_FALSE(db_->HasTable("t1"));
  }
}

TEST_P(RunnerFaultTest, CreatingTheHistoryTableTwiceFails) {
  CreateHistory();
  Status again = CreateHistoryTable(config_, db_->password(), catalogue_,
                                    console_.console());
  EXPECT_EQ(again.kind(), ErrorKind::kDatabase);
  EXPECT_FALSE(again.message().empty());
  // The failed second attempt leaves the first table readable and still empty.
  EXPECT_EQ(Recorded(), Versions{});
}

INSTANTIATE_TEST_SUITE_P(AllDatabases, RunnerFaultTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

// Scenarios that need a server to lose.
class RunnerServerTest : public RunnerFixture {};

// The connection breaks while a statement of migration 2 is in flight:
// the report says that its outcome is unknown and how to find out, never
// that nothing took effect.
TEST_P(RunnerServerTest, ConnectionLostInTheMiddleOfARun) {
  const bool pg = GetParam() == Server::kPostgres;
  CreateHistory();
  AddSql("1");
  Migration kill;
  kill.ID = "2";
  // The generated CREATE TABLE runs ahead of the stored SQL, so t2 shows what became of a
  // statement that finished before the connection broke.
  kill.Up.CreateTable.push_back({"t2", {{"a", "int"}}});
  // The session ends itself, which places the break at a known statement without any timing.
  kill.Up.Sql = pg ? "SELECT pg_terminate_backend(pg_backend_pid())"
                   : "KILL CONNECTION_ID()";
  const std::string path = Write(kill);
  AddSql("3");
  Status s = Act({"up"});
  EXPECT_EQ(s.kind(), ErrorKind::kMigrationFailed);
  EXPECT_EQ(s.message().find("failed before any of its statements"),
            std::string::npos)
      << s.message();
  if (pg) {
    // In a transaction: the history row tells, and the server rolled back.
    EXPECT_NE(s.message().find("\nThe connection to the database was lost "
                               "before the COMMIT of " +
                               path +
                               " was confirmed, so the migration may or may "
                               "not have been committed."),
              std::string::npos)
        << s.message();
    EXPECT_FALSE(db_->HasTable("t2"));
  } else {
    // MariaDB commits a CREATE TABLE at once, so there is no rollback to rely on: the report lists
    // each statement's outcome, and t2 stays.
    EXPECT_NE(s.message().find("\n" + path +
                               " failed part-way: the connection to the "
                               "database was lost while a statement ran"),
              std::string::npos)
        << s.message();
    EXPECT_NE(s.message().find("\n  applied: the generated statement: "
                               "CREATE TABLE `t2`"),
              std::string::npos)
        << s.message();
    EXPECT_NE(
        s.message().find("\n  unknown: the stored SQL: KILL CONNECTION_ID()\n"),
        std::string::npos)
        << s.message();
    EXPECT_TRUE(db_->HasTable("t2"));
  }
  // On both servers version 2 stays unrecorded and the run does not go on to 3.
  EXPECT_EQ(Recorded(), Versions{"1"});
  EXPECT_TRUE(db_->HasTable("t1"));
  EXPECT_FALSE(db_->HasTable("t3"));
}

TEST_P(RunnerServerTest, OneSessionServesTheWholeRunAndIsClosedAfter) {
  const bool pg = GetParam() == Server::kPostgres;
  const std::string session_id = pg ? "pg_backend_pid()" : "CONNECTION_ID()";
  // Counts the sessions in this database other than the one asking, so the test's own connection
  // is left out.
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
    // Both directions insert the same way, so each section that runs leaves one row, whichever way
    // it went.
    m.Up.Sql = m.Down.Sql = "INSERT INTO sessions SELECT " + session_id;
    Write(m);
  }
  // Every section of a redo's two passes records the session it ran in.
  ActOk({"up", "1", "2"});
  // Drops the rows of the up run, which had a session of its own.
  db_->Column("DELETE FROM sessions");
  ActOk({"redo"});
  // The down pass reverses 2, one row; the up pass applies 2 again and the pending 3, two more.
  // That makes three rows with a single session id among them.
  EXPECT_EQ(db_->Column("SELECT count(*) FROM sessions"), Versions{"3"});
  EXPECT_EQ(db_->Column("SELECT count(DISTINCT p) FROM sessions"),
            Versions{"1"});

  // The Runner's session ends with it (the server notices asynchronously).
  Versions left;
  // Polls up to 100 times, 50 ms apart, so about five seconds at most; the last count read is the
  // one compared.
  for (int i = 0; i < 100; ++i) {
    left = db_->Column(others);
    if (left == Versions{"0"}) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(left, Versions{"0"});
}

INSTANTIATE_TEST_SUITE_P(Servers, RunnerServerTest,
                         ::testing::Values(Server::kMariaDb, Server::kPostgres),
                         ::quillfen::testing::ServerParamName);

}  // namespace
}  // namespace quillfen::runner_testing
