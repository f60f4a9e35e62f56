// Runs against a live database: another session holding the table a
// migration changes, a migration built online and killed half-way, a
// change the server would make by copying the table, statements that run
// long.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

#include "background_run.h"
#include "runner_e2e_support.h"

namespace quillfen::e2e {
namespace {

using Steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A migration that adds column `column` to table t, and drops it again.
std::string AddColumnJson(const std::string& id, const std::string& column) {
  return "{\"id\": \"" + id +
         "\", \"up\": {\"addColumn\": [{\"tableName\": \"t\", \"columns\": "
         "[{\"fieldname\": \"" +
         column +
         "\", \"datatype\": \"int\"}]}]}, \"down\": {\"dropColumn\": "
         "[{\"tableName\": \"t\", \"columns\": [{\"fieldname\": \"" +
         column + "\"}]}]}}";
}

class LiveE2eTest : public DatabaseE2eTest {
 protected:
  std::unique_ptr<Connection> Connect() {
    Result<std::unique_ptr<Connection>> c = db_->Connect();
    EXPECT_TRUE(c.ok()) << c.status().message();
    return c.ok() ? std::move(c).value() : nullptr;
  }
  static void Run(Connection& c, const std::string& sql) {
    const CallOutcome outcome = c.Execute(sql);
    ASSERT_TRUE(outcome.ok()) << sql << ": " << outcome.status.message();
  }
  bool Postgres() const { return GetParam() == Server::kPostgres; }
  // The server's id of the session of `c`, as the blockers' lines name it.
  std::string SessionId(Connection& c) {
    Result<std::optional<std::string>> id = c.QueryValue(
        Postgres() ? "SELECT pg_backend_pid()" : "SELECT CONNECTION_ID()");
    EXPECT_TRUE(id.ok());
    return id.ok() ? id->value_or("") : "";
  }
  // Waits until a session's ALTER TABLE waits for a lock; false after 20 s.
  bool AlterWaits(Connection& observer) {
    const std::string query =
        Postgres()
            ? "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = "
              "'Lock' AND query LIKE 'BEGIN; SET LOCAL lock_timeout%ALTER "
              "TABLE%'"
            : "SELECT count(*) FROM information_schema.processlist WHERE "
              "state = 'Waiting for table metadata lock' AND info LIKE "
              "'ALTER TABLE%'";
    const Steady::time_point deadline =
        Steady::now() + std::chrono::seconds(20);
    while (Steady::now() < deadline) {
      Result<std::optional<std::string>> n = observer.QueryValue(query);
      if (n.ok() && n->value_or("0") != "0") return true;
      std::this_thread::sleep_for(milliseconds(20));
    }
    return false;
  }
};

INSTANTIATE_TEST_SUITE_P(Servers, LiveE2eTest,
                         ::testing::Values(Server::kMariaDb, Server::kPostgres),
                         ::quillfen::testing::ServerParamName);

// A second session reads the table in an open transaction (PostgreSQL's
// ACCESS SHARE lock, MariaDB's metadata lock) while a migration alters it.
TEST_P(LiveE2eTest, LockWaitsAreBoundedRetriedAndNameTheHolder) {
  std::unique_ptr<Connection> setup = Connect();
  ASSERT_NE(setup, nullptr);
  Run(*setup, "CREATE TABLE t (id INT)");
  Run(*setup, "INSERT INTO t VALUES (1)");
  dir_.Write("1.json.qlfen", AddColumnJson("1", "c"));
  std::unique_ptr<Connection> holder = Connect();
  Run(*holder, Postgres() ? "BEGIN" : "START TRANSACTION");
  Run(*holder, "SELECT count(*) FROM t");
  const std::string holder_id = SessionId(*holder);

  // Without retries the run gives up after the timeout, naming the holder.
  RunOutput named =
      Quillfen({"-dbLockTimeout=1", "-dbLockRetries=0", "-autoCreate", "up"});
  EXPECT_EQ(named.exit_code, 1) << named.out << named.err;
  const std::string said = named.out + named.err;
  EXPECT_NE(said.find("-dbLockTimeout sets how long a statement waits for a "
                      "lock)\nThe sessions that held the lock:\n  " +
                      std::string(Postgres() ? "pid " : "id ") + holder_id +
                      ", user " + db_->settings().user),
            std::string::npos)
      << said;
  EXPECT_EQ(Count(said, "trying it again"), 0u);
  EXPECT_EQ(Recorded(), Versions{});
  EXPECT_FALSE(db_->HasColumn("t", "c"));

  // A reader arriving after the waiting migration waits no longer than the
  // migration's timeout; the retry succeeds once the holder has ended.
  BackgroundRun run(Args({"-dbLockTimeout=1", "-dbLockRetries=1", "up"}),
                    dir_.path(), Input());
  std::unique_ptr<Connection> observer = Connect();
  ASSERT_TRUE(AlterWaits(*observer));
  const Steady::time_point waiting = Steady::now();
  std::unique_ptr<Connection> reader = Connect();
  const Steady::time_point arrived = Steady::now();
  Run(*reader, "SELECT count(*) FROM t");
  const auto waited =
      std::chrono::duration_cast<milliseconds>(Steady::now() - arrived);
  std::cout << "reader waited " << waited.count() << " ms behind the migration"
            << std::endl;
  // The bound is the timeout plus 0.5 s; a loaded machine gets a second
  // more.
  EXPECT_LT(waited, milliseconds(1000 + 500 + 1000));
  // The holder ends after the first attempt gave up and before the retry,
  // a second later.
  std::this_thread::sleep_until(waiting + milliseconds(1400));
  Run(*holder, "COMMIT");
  RunOutput retried = run.Wait();
  EXPECT_EQ(retried.exit_code, 0) << retried.out << retried.err;
  EXPECT_NE(retried.out.find(Info(
                "./1.json.qlfen gave up waiting for a lock another session "
                "holds, and nothing of it took effect: trying it again in 1 "
                "second (1 of 1).")),
            std::string::npos)
      << retried.out;
  EXPECT_EQ(Count(retried.out, Success("./1.json.qlfen Migrated UP.")), 1u);
  EXPECT_EQ(Recorded(), Versions{"1"});
  EXPECT_TRUE(db_->HasColumn("t", "c"));
}

// Where a statement before it took effect, the migration that timed out is
// not tried again: what ran stays applied, and running it again would run
// that a second time.
TEST_P(LiveE2eTest, TimeoutAfterAStatementTookEffectIsNotRetried) {
  if (Postgres()) GTEST_SKIP() << "PostgreSQL runs a text as one transaction";
  std::unique_ptr<Connection> setup = Connect();
  Run(*setup, "CREATE TABLE t (id INT)");
  dir_.Write(
      "1.json.qlfen",
      MigrationJson("1", "CREATE TABLE u (a INT); ALTER TABLE t ADD d INT",
                    "DROP TABLE u"));
  std::unique_ptr<Connection> holder = Connect();
  Run(*holder, "START TRANSACTION");
  Run(*holder, "SELECT count(*) FROM t");
  RunOutput out = Quillfen({"-dbLockTimeout=1", "-autoCreate", "up"});
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_EQ(Count(out.out, "trying it again"), 0u) << out.out;
  EXPECT_NE(out.err.find("after 1 of its statements had run"),
            std::string::npos)
      << out.err;
  EXPECT_TRUE(db_->HasTable("u"));
  EXPECT_EQ(Recorded(), Versions{});
}

// MariaDB: a change the server can only make by copying the table is
// refused before the table is touched; one it makes in place gets the
// cheapest algorithm.
TEST_P(LiveE2eTest, NoTableCopy) {
  if (Postgres()) GTEST_SKIP() << "MySQL and MariaDB only";
  std::unique_ptr<Connection> setup = Connect();
  Run(*setup, "CREATE TABLE t (id INT PRIMARY KEY, c INT)");
  Run(*setup, "INSERT INTO t VALUES (1, 1)");
  dir_.Write("1.json.qlfen", AddColumnJson("1", "d"));
  dir_.Write("2.json.qlfen",
             "{\"id\": \"2\", \"up\": {\"changeColumn\": [{\"tableName\": "
             "\"t\", \"columns\": [{\"fieldname\": \"c\", \"datatype\": "
             "\"varchar(10)\"}]}]}, \"down\": {\"changeColumn\": "
             "[{\"tableName\": \"t\", \"columns\": [{\"fieldname\": \"c\", "
             "\"datatype\": \"int\"}]}]}}");
  RunOutput out = Quillfen({"-noTableCopy", "-autoCreate", "up"});
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_NE(out.out.find("MySQL---ALTER TABLE `t` ADD `d`  INTEGER, "
                         "ALGORITHM=INSTANT\n"),
            std::string::npos)
      << out.out;
  EXPECT_NE(out.err.find("-noTableCopy: the server would copy the table t"),
            std::string::npos)
      << out.err;
  EXPECT_EQ(Recorded(), Versions{"1"});
  EXPECT_EQ(db_->Column("SELECT data_type FROM information_schema.columns "
                        "WHERE table_schema = DATABASE() AND table_name = 't' "
                        "AND column_name = 'c'"),
            Versions{"int"});
  // No copy of the table is left behind.
  EXPECT_EQ(db_->Column("SELECT table_name FROM information_schema.tables "
                        "WHERE table_schema = DATABASE() AND table_name LIKE "
                        "'quillfen_probe_%'"),
            Versions{});
}

// A statement that runs past -statementTimeout fails, and is not tried
// again.
TEST_P(LiveE2eTest, StatementTimeoutIsNotRetried) {
  std::unique_ptr<Connection> setup = Connect();
  Run(*setup, "CREATE TABLE t (id INT)");
  Run(*setup, "INSERT INTO t VALUES (1)");
  dir_.Write("1.json.qlfen",
             MigrationJson("1",
                           Postgres() ? "SELECT pg_sleep(3)"
                                      : "SELECT id FROM t WHERE SLEEP(3) = 0",
                           ""));
  const Steady::time_point started = Steady::now();
  RunOutput timed_out = Quillfen({"-statementTimeout=1", "-autoCreate", "up"});
  EXPECT_LT(Steady::now() - started, std::chrono::seconds(3));
  EXPECT_EQ(timed_out.exit_code, 1);
  EXPECT_NE(
      timed_out.err.find(Postgres() ? "canceling statement due to statement "
                                      "timeout"
                                    : "max_statement_time exceeded"),
      std::string::npos)
      << timed_out.err;
  EXPECT_EQ(Count(timed_out.out, "trying it again"), 0u);
  EXPECT_EQ(Recorded(), Versions{});
}

// PostgreSQL: what runs outside a transaction, and statements that run
// long.
class PostgresLiveE2eTest : public LiveE2eTest {};

INSTANTIATE_TEST_SUITE_P(Postgres, PostgresLiveE2eTest,
                         ::testing::Values(Server::kPostgres),
                         ::quillfen::testing::ServerParamName);

TEST_P(PostgresLiveE2eTest, TransactionFalseRunsOutsideAndOnePassRefusesIt) {
  std::unique_ptr<Connection> setup = Connect();
  Run(*setup, "CREATE TABLE t (id INT)");
  dir_.Write("1.json.qlfen",
             "{\"id\": \"1\", \"transaction\": false, \"up\": {\"sql\": "
             "\"CREATE INDEX CONCURRENTLY ix ON t (id)\"}, \"down\": {\"sql\": "
             "\"DROP INDEX CONCURRENTLY ix\"}}");
  for (const char* flag : {"-rehearse", "-singleTransaction"}) {
    SCOPED_TRACE(flag);
    RunOutput refused = Quillfen({flag, "-autoCreate", "up"});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE((refused.out + refused.err)
                  .find("./1.json.qlfen cannot run in the one transaction of " +
                        std::string(flag) +
                        ": its document says it runs without a transaction. "
                        "Nothing was run"),
              std::string::npos)
        << refused.out << refused.err;
    EXPECT_FALSE(db_->HasIndex("ix"));
  }
  RunOutput up = Quillfen({"-autoCreate", "up"});
  EXPECT_EQ(up.exit_code, 0) << up.out << up.err;
  EXPECT_TRUE(db_->HasIndex("ix"));
  EXPECT_EQ(Recorded(), Versions{"1"});
}

TEST_P(PostgresLiveE2eTest, ProgressLines) {
  // A line every 10 seconds while a statement runs longer.
  dir_.Write("1.json.qlfen", MigrationJson("1", "SELECT pg_sleep(10.5)", ""));
  RunOutput slow = Quillfen({"-autoCreate", "up"});
  EXPECT_EQ(slow.exit_code, 0) << slow.err;
  EXPECT_NE(slow.out.find("Postgres---SELECT pg_sleep(10.5)\n" +
                          Info("still running 1: 10 s") +
                          Success("./1.json.qlfen Migrated UP.")),
            std::string::npos)
      << slow.out;
}

// kill -9 while CREATE INDEX CONCURRENTLY runs: the next run ends with one
// valid index and one history row, whatever the build had reached. The
// suite runs a few trials; QUILLFEN_ONLINE_KILL_TRIALS asks for more.
TEST_P(PostgresLiveE2eTest, KilledOnlineBuildIsFinishedByTheNextRun) {
  std::unique_ptr<Connection> setup = Connect();
  Run(*setup, "CREATE TABLE t (id INT, v TEXT)");
  Run(*setup,
      "INSERT INTO t SELECT g, md5(g::text) FROM generate_series(1, 600000) g");
  dir_.Write("1.json.qlfen",
             "{\"id\": \"1\", \"up\": {\"addIndex\": [{\"tableName\": \"t\", "
             "\"online\": true, \"columns\": [{\"fieldname\": \"v\"}]}]}, "
             "\"down\": {\"dropIndex\": [{\"tableName\": \"t\", \"online\": "
             "true, \"columns\": [{\"fieldname\": \"v\"}]}]}}");
  ASSERT_EQ(Quillfen({"-autoCreate", "create"}).exit_code, 0);
  const char* asked = std::getenv("QUILLFEN_ONLINE_KILL_TRIALS");
  const int trials = asked != nullptr ? std::atoi(asked) : 3;
  std::mt19937 random(std::random_device{}());
  std::unique_ptr<Connection> observer = Connect();
  int killed_while_building = 0;
  for (int trial = 0; trial < trials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    {
      BackgroundRun run(Args({"up"}), dir_.path(), Input());
      // Until the build runs, then a moment more: it lasts half a second or
      // so on this table.
      const Steady::time_point deadline =
          Steady::now() + std::chrono::seconds(20);
      while (Steady::now() < deadline) {
        Result<std::optional<std::string>> building = observer->QueryValue(
            "SELECT count(*) FROM pg_stat_progress_create_index");
        if (building.ok() && building->value_or("0") != "0") break;
        std::this_thread::sleep_for(milliseconds(5));
      }
      std::this_thread::sleep_for(
          milliseconds(std::uniform_int_distribution<int>(0, 250)(random)));
      Result<std::optional<std::string>> still = observer->QueryValue(
          "SELECT count(*) FROM pg_stat_progress_create_index");
      if (still.ok() && still->value_or("0") != "0") ++killed_while_building;
      run.Kill();
      run.Wait();
    }
    RunOutput next = Quillfen({"up"});
    EXPECT_EQ(next.exit_code, 0) << next.out << next.err;
    EXPECT_EQ(db_->Column("SELECT indisvalid::text FROM pg_index WHERE "
                          "indrelid = 't'::regclass"),
              Versions{"true"});
    EXPECT_EQ(Recorded(), Versions{"1"});
    RunOutput down = Quillfen({"down"});
    ASSERT_EQ(down.exit_code, 0) << down.out << down.err;
    ASSERT_EQ(Recorded(), Versions{});
  }
  std::cout << killed_while_building << " of " << trials
            << " kills came while the index was being built" << std::endl;
}

}  // namespace
}  // namespace quillfen::e2e
