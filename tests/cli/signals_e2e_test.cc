// SIGINT, SIGTERM and SIGHUP in the middle of an up, through the built
// binary on SQLite, MariaDB and PostgreSQL: the long statement of the
// migration in flight is cancelled at once, the migration rolled back where
// it ran in a transaction (and said to have partly taken effect where it
// could not), the run lock released so that the next run starts without
// waiting, the report names what was applied and what was not, and the exit
// status is the signal's.
#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "background_run.h"
#include "gtest/gtest.h"
#include "runner_e2e_support.h"

namespace quillfen::e2e {
namespace {

class SignalsE2eTest : public DatabaseE2eTest {
 protected:
  // A scratch database of its own for each case.
  void NewDatabase() {
    std::optional<::quillfen::testing::ServerSettings> server =
        ::quillfen::testing::ServerFromEnv(GetParam());
    ASSERT_TRUE(server.has_value());
    db_.reset();
    db_ = std::make_unique<ScratchDatabase>(*server);
    ASSERT_TRUE(db_->status().ok()) << db_->status().message();
  }
  // A statement that runs for a minute or more unless cancelled.
  std::string LongStatement() const {
    switch (GetParam()) {
      case Server::kPostgres:
        return "SELECT pg_sleep(120)";
      case Server::kMariaDb:
        return "CREATE TABLE t2b AS SELECT SUM(a.seq * b.seq * c.seq) AS n "
               "FROM seq_1_to_2000 a, seq_1_to_2000 b, seq_1_to_2000 c";
      case Server::kSqlite:
        break;
    }
    return "CREATE TABLE t2b AS WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL "
           "SELECT n + 1 FROM c WHERE n < 100000000000) SELECT count(*) FROM c";
  }
  // What the database says of a statement it was told to stop.
  std::string CancelledText() const {
    switch (GetParam()) {
      case Server::kPostgres:
        return "canceling statement due to user request";
      case Server::kMariaDb:
        return "Query execution was interrupted";
      case Server::kSqlite:
        break;
    }
    return "interrupted";
  }
  // 1 makes t1, 2 changes something first and then runs the long statement,
  // 3 makes t3.
  void WriteFiles() {
    dir_.Write("1.json.qlfen",
               MigrationJson("1", "CREATE TABLE t1 (a INT)", "DROP TABLE t1"));
    const std::string first = GetParam() == Server::kMariaDb
                                  ? "CREATE TABLE t2 (a INT)"
                                  : "INSERT INTO t1 VALUES (2)";
    dir_.Write("2.json.qlfen",
               MigrationJson("2", first + "; " + LongStatement(), "SELECT 1"));
    dir_.Write("3.json.qlfen",
               MigrationJson("3", "CREATE TABLE t3 (a INT)", "DROP TABLE t3"));
  }
  // Starts `up` with `flags`, and returns once it runs the long statement.
  std::unique_ptr<BackgroundRun> StartInLongStatement(
      const std::vector<std::string>& flags) {
    std::vector<std::string> action = flags;
    action.push_back("up");
    return StartUntil(action, LongStatement());
  }
  // Starts `action` and returns once its output holds `said` (within 30
  // seconds) and a moment more: a statement is printed just before it is
  // sent.
  std::unique_ptr<BackgroundRun> StartUntil(
      const std::vector<std::string>& action, const std::string& said) {
    auto run =
        std::make_unique<BackgroundRun>(Args(action), dir_.path(), Input());
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline &&
           run->Output().find(said) == std::string::npos) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return run;
  }
};

INSTANTIATE_TEST_SUITE_P(AllDatabases, SignalsE2eTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

TEST_P(SignalsE2eTest, SignalCancelsRollsBackReleasesAndReports) {
  struct Case {
    int signal;
    const char* name;
    int exit_code;
    std::vector<std::string> flags;
  };
  const std::vector<Case> cases = {
      {SIGINT, "SIGINT", 130, {}},
      {SIGTERM, "SIGTERM", 143, {"-lockMode=table"}},
      {SIGHUP, "SIGHUP", 129, {}},
  };
  const bool mysql = GetParam() == Server::kMariaDb;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(NewDatabase());
    WriteFiles();
    std::vector<std::string> flags = c.flags;
    flags.insert(flags.end(), {"-autoCreate", "-color=never"});
    std::unique_ptr<BackgroundRun> run = StartInLongStatement(flags);
    run->Signal(c.signal);
    // Cancelled, not waited for: the statement would run a minute or more.
    ASSERT_TRUE(run->EndsWithin(std::chrono::seconds(30)))
        << "the long statement was not cancelled: " << run->Output();
    RunOutput r = run->Wait();
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    EXPECT_NE(r.err.find("[ERROR] Interrupted by " + std::string(c.name) +
                         ": the run stopped and released its run lock.\n"
                         "  applied:      1\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(mysql ? "  may have taken effect: 2 (not recorded; "
                               : "  rolled back:  2 (not recorded)\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("  not applied:  3\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(CancelledText()), std::string::npos) << r.err;
    EXPECT_EQ(Recorded(), Versions{"1"});
    if (c.flags.empty()) {
      EXPECT_FALSE(db_->HasTable("schema_migrations_lock"));
    } else {
      EXPECT_EQ(db_->Column("SELECT owner FROM schema_migrations_lock"),
                Versions{});
    }

    // The lock is free at once: the next run does not wait. What 2 left
    // is what its report said: on MySQL t2 (recorded by hand), elsewhere
    // nothing (t1 is empty, and 2 runs again, quickly now).
    if (mysql) {
      EXPECT_TRUE(db_->HasTable("t2"));
      RunOutput marked = Quillfen({"-lockTimeout=0", "mark", "2"});
      EXPECT_EQ(marked.exit_code, 0) << marked.out << marked.err;
    } else {
      EXPECT_EQ(db_->Column("SELECT COUNT(*) FROM t1"), Versions{"0"});
      dir_.Write("2.json.qlfen",
                 MigrationJson("2", "INSERT INTO t1 VALUES (2)", "SELECT 1"));
    }
    RunOutput next = Quillfen({"-lockTimeout=0", "up"});
    EXPECT_EQ(next.exit_code, 0) << next.out << next.err;
    EXPECT_EQ(Recorded(), (Versions{"1", "2", "3"}));
    if (!mysql) {
      EXPECT_EQ(db_->Column("SELECT COUNT(*) FROM t1"), Versions{"1"});
    }
  }
}

// A down stopped in its first reversal leaves that version recorded and
// its table in place where the reversal ran in a transaction, and names
// what it did not reverse.
TEST_P(SignalsE2eTest, DownStoppedKeepsTheVersionRecorded) {
  const bool mysql = GetParam() == Server::kMariaDb;
  dir_.Write("1.json.qlfen",
             MigrationJson("1", "CREATE TABLE t1 (a INT)", "DROP TABLE t1"));
  dir_.Write("2.json.qlfen",
             MigrationJson("2", "CREATE TABLE t2 (a INT)",
                           mysql ? LongStatement()
                                 : "DROP TABLE t2; " + LongStatement()));
  RunOutput up = Quillfen({"-autoCreate", "up"});
  ASSERT_EQ(up.exit_code, 0) << up.out << up.err;
  std::unique_ptr<BackgroundRun> run =
      StartUntil({"-color=never", "down", "2"}, LongStatement());
  run->Signal(SIGTERM);
  ASSERT_TRUE(run->EndsWithin(std::chrono::seconds(30))) << run->Output();
  RunOutput r = run->Wait();
  EXPECT_EQ(r.exit_code, 143) << r.out << r.err;
  EXPECT_NE(r.err.find(mysql ? "  stopped:      2 before any of its "
                               "statements took effect (still recorded)\n"
                             : "  rolled back:  2 (still recorded)\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("  not reversed: 1\n"), std::string::npos) << r.err;
  EXPECT_EQ(Recorded(), (Versions{"1", "2"}));
  EXPECT_TRUE(db_->HasTable("t2"));
}

// A run waiting for another's run lock stops waiting at once, applies
// nothing and leaves the other's lock alone.
TEST_P(SignalsE2eTest, AWaitingRunStopsWaitingAtOnce) {
  WriteFiles();
  std::unique_ptr<BackgroundRun> holder =
      StartInLongStatement({"-autoCreate", "-color=never"});
  std::unique_ptr<BackgroundRun> waiter = StartUntil(
      {"-color=never", "-lockTimeout=120", "up"}, "Another run holds");
  waiter->Signal(SIGINT);
  ASSERT_TRUE(waiter->EndsWithin(std::chrono::seconds(30))) << waiter->Output();
  RunOutput w = waiter->Wait();
  EXPECT_EQ(w.exit_code, 130) << w.out << w.err;
  EXPECT_NE(w.err.find("[ERROR] Interrupted by SIGINT: the run stopped.\n"
                       "  no migration was applied or reversed\n"
                       "SIGINT arrived while waiting for "),
            std::string::npos)
      << w.err;
  EXPECT_EQ(w.out.find("Executing ID"), std::string::npos) << w.out;
  // The holder still runs, and holds its lock, until it is stopped too.
  EXPECT_FALSE(holder->EndsWithin(std::chrono::seconds(0)));
  holder->Signal(SIGTERM);
  ASSERT_TRUE(holder->EndsWithin(std::chrono::seconds(30)));
  EXPECT_EQ(holder->Wait().exit_code, 143);
  EXPECT_EQ(Recorded(), Versions{"1"});
}

}  // namespace
}  // namespace quillfen::e2e
