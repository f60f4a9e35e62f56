// The table lock through the built binary on SQLite, MariaDB and
// PostgreSQL: a row another run left is waited for and named, unlock frees
// it at once, a row left standing for a lease is taken over; and the key on the
// history table, with the note on a table made without it.
#include <ctime>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "runner_e2e_support.h"

namespace quillfen::e2e {
namespace {

class TableLockE2eTest : public DatabaseE2eTest {
 protected:
  void SetUp() override {
    DatabaseE2eTest::SetUp();
    dir_.Write("1.json.qlfen",
               MigrationJson("1", "CREATE TABLE t1 (a INT)", "DROP TABLE t1"));
  }
  // Runs `sql` on a connection of the test's own: OK or the error.
  Status Sql(const std::string& sql) {
    if (probe_ == nullptr) {
      Result<std::unique_ptr<Connection>> c = db_->Connect();
      if (!c.ok()) return c.status();
      probe_ = std::move(*c);
    }
    return probe_->Execute(sql).status;
  }
  void Run(const std::string& sql) {
    Status s = Sql(sql);
    ASSERT_TRUE(s.ok()) << sql << ": " << s.message();
  }
  // A lock row of another run whose lease runs out `seconds` from now.
  void LeaveLockRow(long long seconds) {
    Run("CREATE TABLE schema_migrations_lock (name VARCHAR(64) NOT NULL "
        "PRIMARY KEY, owner VARCHAR(255) NOT NULL, lease_expires BIGINT NOT "
        "NULL)");
    Run("INSERT INTO schema_migrations_lock VALUES ('run', 'host elsewhere, "
        "process 7, started earlier', " +
        std::to_string(static_cast<long long>(std::time(nullptr)) + seconds) +
        ")");
  }
  std::vector<std::string> LockRows() {
    return db_->Column("SELECT owner FROM schema_migrations_lock");
  }

  std::unique_ptr<Connection> probe_;
};

INSTANTIATE_TEST_SUITE_P(AllDatabases, TableLockE2eTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

TEST_P(TableLockE2eTest, LeftRowIsWaitedForNamedAndUnlockedAtOnce) {
  ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
  LeaveLockRow(600);
  const std::string lock =
      "the run lock row in schema_migrations_lock (held by host elsewhere, "
      "process 7, started earlier; after a crash, \"quillfen unlock\" "
      "removes it)";
  RunOutput waited = Quillfen({"-lockMode=table", "-lockTimeout=1", "up"});
  EXPECT_EQ(waited.exit_code, 1);
  EXPECT_NE(waited.out.find(Info("Another run holds " + lock +
                                 "; waiting up to 1 second...")),
            std::string::npos)
      << waited.out;
  EXPECT_NE(waited.out.find("Gave up after 1 second waiting for " + lock +
                            ": another run still holds it"),
            std::string::npos)
      << waited.out;
  EXPECT_EQ(Recorded(), Versions{});

  RunOutput unlocked = Quillfen({"unlock"});
  EXPECT_EQ(unlocked.exit_code, 0) << unlocked.out << unlocked.err;
  EXPECT_NE(unlocked.out.find("Removed the run lock row of host elsewhere, "
                              "process 7, started earlier from "
                              "schema_migrations_lock."),
            std::string::npos)
      << unlocked.out;
  RunOutput up = Quillfen({"-lockMode=table", "-lockTimeout=0", "up"});
  EXPECT_EQ(up.exit_code, 0) << up.out << up.err;
  EXPECT_EQ(Recorded(), Versions{"1"});
  EXPECT_EQ(LockRows(), Versions{}) << "released at the end of the run";
  RunOutput again = Quillfen({"unlock"});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_NE(again.out.find("No run lock row in schema_migrations_lock"),
            std::string::npos)
      << again.out;
}

// Only a row that stays put for a whole lease of the waiter's own clock is
// taken over: what the holder's clock wrote counts for nothing, whether it
// says the lease ran out long ago or runs for an hour more (a row of an
// older quillfen's table, which gets the columns it lacks).
TEST_P(TableLockE2eTest, LeftRowIsTakenOverAfterALeaseOfTheWaitersClock) {
  ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
  LeaveLockRow(-600);
  RunOutput early =
      Quillfen({"-lockMode=table", "-lockLease=2", "-lockTimeout=1", "up"});
  EXPECT_EQ(early.exit_code, 1) << early.out << early.err;
  EXPECT_NE(early.out.find("Gave up after 1 second waiting"), std::string::npos)
      << early.out;
  EXPECT_EQ(Recorded(), Versions{});

  Run("UPDATE schema_migrations_lock SET lease_expires = " +
      std::to_string(static_cast<long long>(std::time(nullptr)) + 3600));
  RunOutput up =
      Quillfen({"-lockMode=table", "-lockLease=2", "-lockTimeout=5", "up"});
  EXPECT_EQ(up.exit_code, 0) << up.out << up.err;
  EXPECT_NE(up.out.find("Took over the run lock from host elsewhere, process "
                        "7, started earlier, whose lease had run out"),
            std::string::npos)
      << up.out;
  EXPECT_EQ(Recorded(), Versions{"1"});
  EXPECT_EQ(LockRows(), Versions{});
}

// A crashed run's row names a migration in flight that is not recorded:
// unlock frees the lock but keeps that, the next run refuses to run the
// migration again until it is marked by hand, and then goes on.
TEST_P(TableLockE2eTest, MigrationInFlightOfACrashedRunIsNotRunAgain) {
  ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
  Run("CREATE TABLE schema_migrations_lock (name VARCHAR(64) NOT NULL "
      "PRIMARY KEY, owner VARCHAR(255) NOT NULL, lease_expires BIGINT NOT "
      "NULL, token BIGINT NOT NULL DEFAULT 0, renewals BIGINT NOT NULL "
      "DEFAULT 0, lease_seconds BIGINT NOT NULL DEFAULT 0, in_flight "
      "VARCHAR(255) NOT NULL DEFAULT '')");
  Run("INSERT INTO schema_migrations_lock (name, owner, lease_expires, token, "
      "lease_seconds, in_flight) VALUES ('run', 'host gone, process 9', 0, "
      "77, 600, 'up 1')");
  RunOutput unlocked = Quillfen({"unlock"});
  EXPECT_EQ(unlocked.exit_code, 0) << unlocked.out << unlocked.err;
  EXPECT_NE(unlocked.out.find("Removed the run lock row of host gone, "
                              "process 9"),
            std::string::npos)
      << unlocked.out;

  RunOutput refused = Quillfen({"-lockMode=table", "-lockTimeout=1", "up"});
  const std::string said = refused.out + refused.err;
  EXPECT_EQ(refused.exit_code, 1) << said;
  EXPECT_NE(said.find("1 may have taken effect: check it, then quillfen mark "
                      "1 or unmark 1"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("Executing ID"), std::string::npos) << said;
  EXPECT_EQ(Recorded(), Versions{});
  EXPECT_EQ(LockRows(), Versions{""}) << "kept for the next run";
  RunOutput again = Quillfen({"unlock"});
  EXPECT_NE(again.out.find("No run lock row"), std::string::npos) << again.out;

  RunOutput marked = Quillfen({"-lockMode=table", "mark", "1"});
  EXPECT_EQ(marked.exit_code, 0) << marked.out << marked.err;
  RunOutput up = Quillfen({"-lockMode=table", "-lockTimeout=1", "up"});
  EXPECT_EQ(up.exit_code, 0) << up.out << up.err;
  EXPECT_EQ(Recorded(), Versions{"1"});
  EXPECT_EQ(LockRows(), Versions{});
}

TEST_P(TableLockE2eTest, HistoryKeyRefusesATwiceRecordedVersion) {
  ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
  Run("INSERT INTO schema_migrations (version) VALUES ('7')");
  EXPECT_FALSE(
      Sql("INSERT INTO schema_migrations (version) VALUES ('7')").ok());
  const std::string note =
      "The history table schema_migrations has no "
      "primary key";
  EXPECT_EQ(Quillfen({"-lockMode=table", "up"}).out.find(note),
            std::string::npos);
}

TEST_P(TableLockE2eTest, KeylessHistoryIsUsedAndNamedUnderTheTableLock) {
  Run("CREATE TABLE schema_migrations (version VARCHAR(15))");
  const std::string note =
      "The history table schema_migrations has no primary key, so nothing "
      "keeps a version from being recorded twice";
  RunOutput session = Quillfen({"up"});
  EXPECT_EQ(session.exit_code, 0) << session.out << session.err;
  EXPECT_EQ(session.out.find(note), std::string::npos) << session.out;
  dir_.Write("2.json.qlfen",
             MigrationJson("2", "CREATE TABLE t2 (a INT)", "DROP TABLE t2"));
  RunOutput table = Quillfen({"-lockMode=table", "up"});
  EXPECT_EQ(table.exit_code, 0) << table.out << table.err;
  EXPECT_NE(table.out.find(note), std::string::npos) << table.out;
  EXPECT_EQ(Recorded(), (Versions{"1", "2"}));
}

TEST_P(TableLockE2eTest, BadLockSettingsAreFlagErrors) {
  struct Case {
    const char* flag;
    const char* says;
  } cases[] = {
      {"-lockMode=cluster",
       "invalid value \"cluster\" for -lockMode: auto, session or table "
       "expected"},
      {"-lockLease=0", "invalid value \"0\" for -lockLease"},
      {"-lockLease=soon", "invalid value \"soon\" for -lockLease"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    RunOutput r = Quillfen({c.flag, "up"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE((r.out + r.err).find(c.says), std::string::npos)
        << r.out << r.err;
  }
}

}  // namespace
}  // namespace quillfen::e2e
