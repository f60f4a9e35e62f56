// Safe runs on real databases: the run lock seen from another session, the
// history read afresh once it is taken, migrations that roll back as a
// whole (PostgreSQL, SQLite) or are reported exactly (MySQL), -noTransaction,
// and the read-only status action.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "runner/runner.h"
#include "runner/runner_test_fixture.h"
#include "session/mysql/session.h"
#include "session/postgres/session.h"

namespace quillfen::runner_testing {
namespace {

using std::chrono::seconds;

// An output stream another thread can wait on for a text to appear.
class WatchedStream : private std::streambuf {
 public:
  // Handing out `this` here is fine: the streambuf base is built before any member. No put area is
  // ever set up, so what is written to `stream_` goes straight to overflow or xsputn and nothing
  // waits in a buffer.
  WatchedStream() : stream_(this) {}
  std::ostream& stream() { return stream_; }
  // The predicate is tested before the first wait, so a text that arrived earlier is found at
  // once. False means the timeout passed without it.
  bool WaitFor(const std::string& text, seconds timeout) {
    std::unique_lock<std::mutex> lock(mu_);
    return changed_.wait_for(
        lock, timeout, [&] { return text_.find(text) != std::string::npos; });
  }
  // Returns a copy made under the lock, so it may be called while the other thread is still
  // writing.
  std::string str() {
    std::lock_guard<std::mutex> lock(mu_);
    return text_;
  }

 private:
  // Single characters arrive here. The lock is left to xsputn, because `mu_` is not recursive and
  // taking it in both would deadlock.
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) {
      char ch = traits_type::to_char_type(c);
      xsputn(&ch, 1);
    }
    return c;
  }
  // Appends and wakes waiters under the same mutex WaitFor holds while it searches, so no text can
  // slip in between its check and its sleep.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard<std::mutex> lock(mu_);
    text_.append(s, static_cast<size_t>(n));
    changed_.notify_all();
    return n;
  }

  std::mutex mu_;
  std::condition_variable changed_;
  std::string text_;
  std::ostream stream_;
};

class RunnerSafetyTest : public RunnerFixture {
 protected:
  // The statements with which another session takes and releases what keeps
  // runs out: the run lock by its documented key or name, or SQLite's
  // write lock.
  std::string HoldLock() const {
    switch (GetParam()) {
      case Server::kSqlite:
        return "BEGIN IMMEDIATE";
      case Server::kMariaDb:
        // A timeout of 0 makes GET_LOCK return at once instead of waiting. A lock that is taken
        // shows up in the result row, not as an error.
        return "SELECT GET_LOCK('" + LockName() + "', 0)";
      case Server::kPostgres:
        break;
    }
    // A session-level lock: it outlasts the statement and stays until it is unlocked or the
    // session closes.
    return "SELECT pg_advisory_lock(" + std::to_string(LockKey()) + ")";
  }
  // Must run on the session that ran HoldLock, since the lock belongs to that session. On SQLite
  // the COMMIT also publishes whatever was written while the lock was held.
  std::string ReleaseLock() const {
    switch (GetParam()) {
      case Server::kSqlite:
        return "COMMIT";
      case Server::kMariaDb:
        return "SELECT RELEASE_LOCK('" + LockName() + "')";
      case Server::kPostgres:
        break;
    }
    return "SELECT pg_advisory_unlock(" + std::to_string(LockKey()) + ")";
  }
  // The same wording goes into the waiting line and into the error for giving up, so both
  // expectations are built from it.
  std::string LockDescription() const {
    switch (GetParam()) {
      case Server::kSqlite:
        return "the write lock of the SQLite database " + config_.DbName;
      case Server::kMariaDb:
        return "the MySQL lock \"" + LockName() + "\"";
      case Server::kPostgres:
        break;
    }
    return "the PostgreSQL advisory lock " + std::to_string(LockKey()) +
           " of database \"" + config_.DbName +
           "\" (history table \"schema_migrations\")";
  }
  // `timeout` is the text as printed, unit included: "1 second" or "60 seconds".
  std::string WaitingLine(const std::string& timeout) const {
    return Framed(Label::kInfo, "Another run holds " + LockDescription() +
                                    "; waiting up to " + timeout + "...") +
           "\n";
  }
  // A fatal assertion cannot be used in a function that returns a value, so a failed connect is
  // noted here and gives null. Callers must check for null before using the session.
  std::unique_ptr<Connection> Session() {
    auto c = db_->Connect();
    EXPECT_TRUE(c.ok()) << c.status().message();
    return c.ok() ? std::move(*c) : nullptr;
  }
  // The history table as the dialect quotes it.
  std::string History() const {
    return GetParam() == Server::kMariaDb ? "`schema_migrations`"
                                          : "\"schema_migrations\"";
  }

 private:
  std::string LockName() const {
    return MySQLStruct::RunLockName(config_.DbName, "schema_migrations");
  }
  int64_t LockKey() const {
    return PostgresStruct::RunLockKey(config_.DbName, "schema_migrations");
  }
};

INSTANTIATE_TEST_SUITE_P(AllDatabases, RunnerSafetyTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

TEST_P(RunnerSafetyTest, LockHeldElsewhereMakesTheRunWaitThenGiveUp) {
  CreateHistory();
  AddSql("1");
  auto other = Session();
  ASSERT_NE(other, nullptr);
  // `other` has to stay alive until the release below; closing the session would drop the lock and
  // let the run through.
  ASSERT_TRUE(other->Execute(HoldLock()).ok());

  // Short, because the test really sits through this wait. It stays set for the second run too,
  // which finds the lock free.
  safety_.lock_timeout = seconds(1);
  Status s = Act({"up"});
  EXPECT_EQ(s.kind(), ErrorKind::kLock);
  EXPECT_EQ(s.message(), "Gave up after 1 second waiting for " +
                             LockDescription() +
                             ": another run still holds it (-lockTimeout "
                             "sets how long to wait).");
  // No [RUNNING] line is expected, even on SQLite, where the wait comes with the first migration:
  // RunUp opens the unit before it writes that line.
  EXPECT_EQ(console_.out(), ReadingLine() + WaitingLine("1 second"));
  EXPECT_EQ(Recorded(), Versions{});
  EXPECT_FALSE(db_->HasTable("t1"));

  ASSERT_TRUE(other->Execute(ReleaseLock()).ok());
  ActOk({"up"});
  EXPECT_EQ(console_.out(), ReadingLine() + AppliedUp("1"));
}

// What another run applies while this one waits is not applied again: the
// history is read once the lock is taken (SQLite: under each migration's
// write lock).
TEST_P(RunnerSafetyTest, HistoryIsReadAfreshOnceTheLockIsTaken) {
  CreateHistory();
  AddSql("1");
  AddSql("2");
  auto other = Session();
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(other->Execute(HoldLock()).ok());

  // The main thread must not touch the history until the run is known to be waiting, which this
  // stream lets it see.
  WatchedStream out;
  std::ostringstream err;
  Console console(out.stream(), err, console_.clock());
  Status status;
  // The lambda works on this function's locals by reference, so they must outlive the thread, and
  // `status` may be read only after the join.
  std::thread run([&] {
    RunnerFor run(config_, db_->password(), catalogue_, console, safety_);
    status = run.runner.Up({});
  });
  // The result is kept and checked after the join. A fatal assertion here would return while the
  // thread is still joinable, and destroying it then ends the whole process.
  const bool waited = out.WaitFor("Another run holds", seconds(20));
  // The other run applies 1 under its lock, then lets go.
  EXPECT_TRUE(other->Execute("CREATE TABLE t1 (a INT)").ok());
  // On SQLite both statements belong to the open BEGIN IMMEDIATE and become visible with its
  // COMMIT. A run relying on an older reading of the history would try to create t1 again and
  // fail.
  EXPECT_TRUE(
      other->Execute("INSERT INTO " + History() + " (version) VALUES ('1')")
          .ok());
  EXPECT_TRUE(other->Execute(ReleaseLock()).ok());
  run.join();
  console.Flush();  // what the run's last lines left gathered

  EXPECT_TRUE(waited);
  ASSERT_TRUE(status.ok()) << status.message() << "\n" << err.str();
  // 60 seconds is the timeout in force when the test leaves `safety_` alone. Migration 1 gets the
  // line of an applied file, although it was pending when the run started.
  EXPECT_EQ(out.str(), ReadingLine() + WaitingLine("60 seconds") +
                           Skipped("1") + AppliedUp("2"));
  EXPECT_EQ(Recorded(), (Versions{"1", "2"}));
}

// A statement failing inside a migration: on PostgreSQL and SQLite the
// migration rolls back as a whole; MySQL keeps what ran, and the report
// says exactly what that was.
TEST_P(RunnerSafetyTest, FailedMigrationRollsBackOrIsReportedExactly) {
  CreateHistory();
  AddSql("1");
  Migration m;
  m.ID = "2";
  m.Up.CreateTable = {{"users", {{"id", "int"}}}};
  // Two points of failure to tell apart: the generated CREATE TABLE and the first stored statement
  // succeed, and the second stored statement fails.
  m.Up.Sql = "CREATE TABLE extra (a INT); INSERT INTO nowhere (a) VALUES (1)";
  const std::string failing = Write(m);
  // Shows that the pass stops at the failure: t3 must not exist afterwards.
  AddSql("3");

  Status s = Act({"up"});
  EXPECT_EQ(s.kind(), GetParam() == Server::kMariaDb
                          ? ErrorKind::kMigrationFailed
                          : ErrorKind::kDatabase);
  EXPECT_EQ(Recorded(), Versions{"1"});
  EXPECT_FALSE(db_->HasTable("t3"));
  // Takes the first line. Without a newline, find gives npos and substr keeps the whole message,
  // so the equality check for PostgreSQL and SQLite also proves that no report was added.
  const std::string server_error =
      s.message().substr(0, s.message().find('\n'));
  EXPECT_NE(server_error.find("nowhere"), std::string::npos) << s.message();
  if (GetParam() != Server::kMariaDb) {
    EXPECT_EQ(s.kind(), ErrorKind::kDatabase);
    EXPECT_EQ(s.message(), server_error);
    EXPECT_FALSE(db_->HasTable("users"));
    EXPECT_FALSE(db_->HasTable("extra"));
    // Nothing left behind: the fixed file applies cleanly.
    m.Up.Sql = "CREATE TABLE extra (a INT)";
    // The same version may be written again with other contents: 2 was not recorded, so the check
    // for modified files does not apply to it.
    Write(m);
    ActOk({"up"});
    EXPECT_EQ(Recorded(), (Versions{"1", "2", "3"}));
    return;
  }
  EXPECT_TRUE(db_->HasTable("users"));
  EXPECT_TRUE(db_->HasTable("extra"));
  EXPECT_EQ(s.kind(), ErrorKind::kMigrationFailed);
  // From here on it is MySQL. "after 1 of its statements" counts CREATE TABLE extra, which ran
  // before the INSERT failed.
  EXPECT_EQ(s.message(),
            server_error + "\n" + failing +
                " failed part-way; MySQL cannot roll schema changes back, so "
                "what ran before the failure stays applied:\n"
                "  applied: the generated statement: CREATE TABLE `users` "
                "(`id` INTEGER)\n"
                "  failed:  the stored SQL, after 1 of its statements had run "
                "(it stays applied): CREATE TABLE extra (a INT); INSERT INTO "
                "nowhere (a) VALUES (1)\n"
                "Version 2 was not recorded in the history table.\n"
                "Next: repair the schema by hand, either reversing the applied "
                "part or finishing the migration and recording it with\n"
                "  quillfen mark 2\n"
                "then run \"quillfen up\" again.");
}

// Where migrations run in a transaction.
class RunnerTransactionTest : public RunnerSafetyTest {};

// Tests belong to the fixture they name, so those of RunnerSafetyTest are not run a second time
// here.
INSTANTIATE_TEST_SUITE_P(TransactionalDdl, RunnerTransactionTest,
                         ::testing::Values(Server::kSqlite, Server::kPostgres),
                         ::quillfen::testing::ServerParamName);

TEST_P(RunnerTransactionTest, NoTransactionForStatementsThatRefuseOne) {
  CreateHistory();
  AddSql("1");
  Migration m;
  m.ID = "2";
  m.Up.Sql = GetParam() == Server::kPostgres
                 ? "CREATE INDEX CONCURRENTLY idx_a ON t1 (a)"
                 : "VACUUM";
  Write(m);

  // This pass applies 1 before it fails on 2, so t1 is there for the index that the next pass
  // builds.
  Status refused = Act({"up"});
  EXPECT_EQ(refused.kind(), ErrorKind::kDatabase);
  EXPECT_NE(refused.message().find(
                " (this statement cannot run inside the migration's "
                "transaction: run this migration with -noTransaction)"),
            std::string::npos)
      << refused.message();
  EXPECT_EQ(Recorded(), Versions{"1"});

  // What -noTransaction sets. It holds for the rest of the test, including both attempts at
  // version 3.
  safety_.transactions = false;
  ActOk({"up"});
  EXPECT_EQ(Recorded(), (Versions{"1", "2"}));

  if (GetParam() == Server::kPostgres) {
    // A text of several statements is a transaction block of its own.
    Migration both;
    both.ID = "3";
    both.Up.Sql = "SELECT 1; CREATE INDEX CONCURRENTLY idx_b ON t1 (a)";
    Write(both);
    Status s = Act({"up"});
    EXPECT_NE(s.message().find(" (a text of several statements runs as one "
                               "transaction block: give this statement a "
                               "migration of its own)"),
              std::string::npos)
        << s.message();
  }

  // Without a transaction a failure keeps what ran, and the report says why.
  Migration half;
  // Version 3 is free on both databases: the PostgreSQL attempt above failed unrecorded, and this
  // file replaces it.
  half.ID = "3";
  half.Up.CreateTable = {{"users", {{"id", "int"}}}};
  half.Up.Sql = "INSERT INTO nowhere (a) VALUES (1)";
  const std::string failing = Write(half);
  Status s = Act({"up"});
  EXPECT_EQ(s.kind(), ErrorKind::kMigrationFailed);
  // The leading newline puts the report after the server's own error. The match stops at the table
  // name, leaving the column list open.
  EXPECT_NE(s.message().find("\n" + failing +
                             " failed part-way; it ran without a transaction "
                             "(-noTransaction), so what ran before the "
                             "failure stays applied:\n  applied: the "
                             "generated statement: CREATE TABLE \"users\""),
            std::string::npos)
      << s.message();
  EXPECT_TRUE(db_->HasTable("users"));
  EXPECT_EQ(Recorded(), (Versions{"1", "2"}));
}

TEST_P(RunnerSafetyTest, StatusBeforeAndAfter) {
  AddSql("1");
  AddSql("2");
  const std::string missing_line =
      Framed(Label::kInfo,
             "The history table schema_migrations does not exist yet, so no "
             "migration is applied (\"quillfen create\" creates it).");
  // Clears the console first, so each expectation covers the output of one call.
  auto status = [this](bool fail_when_pending) {
    console_.Clear();
    return RunnerFor(config_, db_->password(), catalogue_, console_.console())
        .runner.migrationStatus(fail_when_pending);
  };
  // `version` may have at most four characters: the subtraction is unsigned and would wrap around.
  // "1" gets three spaces of padding and then the two between columns, five in all before the
  // path.
  auto line = [this](const std::string& version, const std::string& path,
                     const std::string& state) {
    // Columns as wide as "0007" and the longest path.
    std::string v = version + std::string(4 - version.size(), ' ');
    return v + "  " + path + "  " + state + "\n";
  };

  // Read-only: the missing history table is said, not created.
  db_->Column("SELECT 1");  // an empty database (an SQLite file) exists
  // Pending migrations turn into an error here, yet the full table is still printed. Its versions
  // are one character wide, so the rows have no padding and are spelled out without `line`.
  Status s = status(true);
  EXPECT_EQ(s.kind(), ErrorKind::kPending);
  EXPECT_EQ(console_.out(),
            missing_line + "\n" + "1  " + Path("1") + "  pending\n" + "2  " +
                Path("2") + "  pending\n" +
                Framed(Label::kInfo, "0 applied, 2 pending.") + "\n");
  EXPECT_FALSE(db_->HasTable("schema_migrations"));

  CreateHistory();
  ActOk({"up", "1"});
  // Recorded by hand with no file behind it. Being four characters long, it also widens the
  // version column.
  db_->Column("INSERT INTO schema_migrations (version) VALUES ('0007')");
  EXPECT_TRUE(status(false).ok());
  // "(file missing)" is 14 characters long and is padded to the width of a path, so the path must
  // be at least that long.
  const std::string missing =
      "(file missing)" + std::string(Path("1").size() - 14, ' ');
  // Versions without a file come after the files. They count as applied: 1 and 0007 make 2, and
  // version 2 is the one pending.
  EXPECT_EQ(console_.out(),
            line("1", Path("1"), "applied") + line("2", Path("2"), "pending") +
                line("0007", missing, "applied") +
                Framed(Label::kInfo,
                       "2 applied, 1 pending. 1 recorded version has no "
                       "migration file.") +
                "\n");

  ActOk({"up"});
  EXPECT_TRUE(status(true).ok());
  // The newline limits the search to the ends of table rows; the summary has a full stop after
  // "pending".
  EXPECT_EQ(console_.out().find("pending\n"), std::string::npos)
      << console_.out();

  // An invalid file is an error, before anything is printed.
  Write("3", "{\"id\": \"3x\"}");
  s = status(false);
  EXPECT_EQ(s.kind(), ErrorKind::kFile);
  // rfind from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(s.message().rfind("Invalid migration file " + Path("3"), 0), 0u);
  EXPECT_EQ(console_.out(), "");
}

// A plain test with its own configuration, since the case exists only where the database is a
// file.
TEST(RunnerStatusSqliteTest, MissingDatabaseFileIsNotCreated) {
  TempDir dir;
  Config config;
  config.DbType = "sqlite3";
  config.DbName = dir.File("absent.db");
  config.MigrationDirectory = dir.path() + "/";
  config.MigrationOutputFormat = "json";
  config.MigrationFileExtension = "qlfen";
  config.MigrationTableName = "schema_migrations";
  Catalogue catalogue;
  CapturedConsole console;
  Status s = RunnerFor(config, Secret(), catalogue, console.console())
                 .runner.migrationStatus(false);
  EXPECT_EQ(s.kind(), ErrorKind::kDatabase);
  EXPECT_EQ(s.message(), config.DbName + ": no such database file");
  // Opening an SQLite database normally creates a missing file, so the error alone would not prove
  // that none was left behind.
  EXPECT_FALSE(std::filesystem::exists(config.DbName));
}

}  // namespace
}  // namespace quillfen::runner_testing
