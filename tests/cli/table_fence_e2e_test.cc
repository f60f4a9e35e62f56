// The table lock's fence and heartbeat through the built binary on one
// MariaDB and one PostgreSQL server (-lockMode=table): a holder stopped
// (SIGSTOP) past its short lease in the middle of a data change or of DDL
// loses the lock, and neither it nor the run that took over applies a
// migration twice or reports one falsely; a migration longer than the lease
// keeps its lock; unlock of a live holder stops it at its fence.
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "background_run.h"
#include "gtest/gtest.h"
#include "runner_e2e_support.h"

namespace quillfen::e2e {
namespace {

using Argv = std::vector<std::string>;

class TableFenceE2eTest : public DatabaseE2eTest {
 protected:
  void SetUp() override {
    DatabaseE2eTest::SetUp();
    ASSERT_TRUE(Exec("CREATE TABLE items (n INT NOT NULL)"));
    RunOutput created = Quillfen({"create"});
    ASSERT_EQ(created.exit_code, 0) << created.out << created.err;
    AddInsert(1);
  }
  // Runs `sql` on a connection of the test's own.
  bool Exec(const std::string& sql) {
    if (probe_ == nullptr) {
      Result<std::unique_ptr<Connection>> c = db_->Connect();
      if (!c.ok()) return false;
      probe_ = std::move(*c);
    }
    Status s = probe_->Execute(sql).status;
    EXPECT_TRUE(s.ok()) << sql << ": " << s.message();
    return s.ok();
  }
  bool OnMariaDb() const { return GetParam() == Server::kMariaDb; }
  std::string Sleep(int seconds) const {
    const std::string s = std::to_string(seconds);
    return OnMariaDb() ? "DO SLEEP(" + s + ")" : "SELECT pg_sleep(" + s + ")";
  }
  void Add(int version, const std::string& up, const std::string& down) {
    const std::string id = std::to_string(version);
    dir_.Write(id + ".json.qlfen", MigrationJson(id, up, down));
  }
  void AddInsert(int version) {
    const std::string n = std::to_string(version);
    Add(version, "INSERT INTO items (n) VALUES (" + n + ")",
        "DELETE FROM items WHERE n = " + n);
  }
  std::unique_ptr<BackgroundRun> Start(const Argv& action) {
    return std::make_unique<BackgroundRun>(Args(action), dir_.path(), Input());
  }
  // True once `run` has printed `text` (within 30 seconds).
  static bool WaitForOutput(BackgroundRun& run, const std::string& text) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (run.Output().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::string Count(const std::string& where) {
    return db_->Column("SELECT COUNT(*) FROM items WHERE " + where).at(0);
  }
  bool HasColumnC() { return db_->HasColumn("items", "c"); }

  // Migration 2 sleeps for 5 seconds, then runs `change`; a holder with a
  // lease of 2 seconds is stopped in the sleep, a second run takes the
  // lock over, and the holder is resumed a second later (on PostgreSQL its
  // open transaction may hold a lock the taker waits for).
  void StallHolderInTwo(const std::string& change, const std::string& undo) {
    Add(2, Sleep(5) + "; " + change, undo);
    AddInsert(3);
    std::unique_ptr<BackgroundRun> holder =
        Start({"-lockMode=table", "-lockLease=2", "up"});
    ASSERT_TRUE(WaitForOutput(*holder, "Executing ID :  2"))
        << holder->Wait().out;
    holder->Signal(SIGSTOP);
    std::unique_ptr<BackgroundRun> taker =
        Start({"-lockMode=table", "-lockTimeout=30", "up"});
    const bool took = WaitForOutput(*taker, "Took over the run lock from ");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    holder->Signal(SIGCONT);
    holder_ = holder->Wait();
    taker_ = taker->Wait();
    ASSERT_TRUE(took) << taker_.out << taker_.err;
  }

  // What each of the two runs reports and does, and what the database
  // holds at the end (`data`: migration 2 inserted a row, else it added a
  // column).
  void ExpectStalledHolderHandled(bool data);

  std::unique_ptr<Connection> probe_;
  RunOutput holder_;
  RunOutput taker_;
};

INSTANTIATE_TEST_SUITE_P(Servers, TableFenceE2eTest,
                         ::testing::Values(Server::kMariaDb, Server::kPostgres),
                         ::quillfen::testing::ServerParamName);

constexpr char kMayHaveTakenEffect[] =
    "2 may have taken effect: check it, then quillfen mark 2 or unmark 2";

// PostgreSQL rolls the stopped holder's migration back (its fenced history
// row, or the one the taker recorded first, fails its transaction), the
// taker applies it once. MariaDB carries out and records what the holder
// sent, which the lock row names as in flight: the taker, which finds it
// not yet recorded, refuses to apply it again; the holder stops at its
// next fence; the next run finds 2 recorded and goes on.
void TableFenceE2eTest::ExpectStalledHolderHandled(bool data) {
  const std::string both = holder_.out + holder_.err;
  EXPECT_EQ(holder_.exit_code, 1) << both;
  EXPECT_NE(both.find("lost the run lock"), std::string::npos) << both;
  const std::string taken = taker_.out + taker_.err;
  if (OnMariaDb()) {
    EXPECT_TRUE(StoppedBefore(both, "3")) << both;
    EXPECT_EQ(taker_.exit_code, 1) << taken;
    EXPECT_NE(taken.find(kMayHaveTakenEffect), std::string::npos) << taken;
    EXPECT_EQ(Recorded(), (Versions{"1", "2"}));
    RunOutput next = Quillfen({"-lockMode=table", "up"});
    EXPECT_EQ(next.exit_code, 0) << next.out << next.err;
  } else {
    EXPECT_NE(both.find(": 2 rolled back, not recorded"), std::string::npos)
        << both;
    EXPECT_EQ(taker_.exit_code, 0) << taken;
    EXPECT_NE(taken.find("Took over the run lock from "), std::string::npos)
        << taken;
  }
  EXPECT_EQ(Recorded(), (Versions{"1", "2", "3"}));
  EXPECT_EQ(Count("n = 1"), "1");
  EXPECT_EQ(Count("n = 2"), data ? "1" : "0");
  EXPECT_EQ(Count("n = 3"), "1");
  EXPECT_EQ(HasColumnC(), !data);
}

TEST_P(TableFenceE2eTest, HolderStoppedInADataChangeNeitherRepeatsNorLies) {
  ASSERT_NO_FATAL_FAILURE(StallHolderInTwo("INSERT INTO items (n) VALUES (2)",
                                           "DELETE FROM items WHERE n = 2"));
  ExpectStalledHolderHandled(/*data=*/true);
}

TEST_P(TableFenceE2eTest, HolderStoppedInDdlNeitherRepeatsNorLies) {
  ASSERT_NO_FATAL_FAILURE(StallHolderInTwo("ALTER TABLE items ADD COLUMN c INT",
                                           "ALTER TABLE items DROP COLUMN c"));
  ExpectStalledHolderHandled(/*data=*/false);
}

// The heartbeat renews the lease while the holder's statement runs past
// it; the other run waits for the release and finds nothing left to do.
TEST_P(TableFenceE2eTest, MigrationLongerThanTheLeaseKeepsTheLock) {
  Add(2, Sleep(4), OnMariaDb() ? "DO 0" : "SELECT 0");
  AddInsert(3);
  std::unique_ptr<BackgroundRun> holder =
      Start({"-lockMode=table", "-lockLease=2", "up"});
  ASSERT_TRUE(WaitForOutput(*holder, "Executing ID :  2"))
      << holder->Wait().out;
  RunOutput waiter = Quillfen({"-lockMode=table", "-lockTimeout=30", "up"});
  RunOutput held = holder->Wait();
  EXPECT_EQ(held.exit_code, 0) << held.out << held.err;
  EXPECT_EQ(waiter.exit_code, 0) << waiter.out << waiter.err;
  EXPECT_NE(waiter.out.find("Another run holds"), std::string::npos)
      << waiter.out;
  EXPECT_EQ(waiter.out.find("Took over"), std::string::npos) << waiter.out;
  EXPECT_EQ(waiter.out.find("Executing ID"), std::string::npos) << waiter.out;
  EXPECT_EQ(Recorded(), (Versions{"1", "2", "3"}));
  EXPECT_EQ(Count("n = 3"), "1");
}

// A pass in one transaction (PostgreSQL; MariaDB runs none) longer than
// the lease: the
// heartbeat renews it throughout, and the pass is fenced once, before its
// COMMIT.
class OneTransactionFenceE2eTest : public TableFenceE2eTest {};

INSTANTIATE_TEST_SUITE_P(Postgres, OneTransactionFenceE2eTest,
                         ::testing::Values(Server::kPostgres),
                         ::quillfen::testing::ServerParamName);

TEST_P(OneTransactionFenceE2eTest, PassLongerThanTheLeaseCommits) {
  Add(2, Sleep(2), "SELECT 0");
  AddInsert(3);
  RunOutput up =
      Quillfen({"-lockMode=table", "-lockLease=1", "-singleTransaction", "up"});
  EXPECT_EQ(up.exit_code, 0) << up.out << up.err;
  EXPECT_EQ(Recorded(), (Versions{"1", "2", "3"}));
  EXPECT_EQ(Count("n = 3"), "1");
}

// unlock removes a live holder's row: its fence fails, so its migration is
// rolled back (PostgreSQL) or, carried out already, recorded, the next one
// not run (MariaDB), and it runs nothing more.
TEST_P(TableFenceE2eTest, UnlockOfALiveHolderStopsItAtItsFence) {
  Add(2, Sleep(3) + "; INSERT INTO items (n) VALUES (2)",
      "DELETE FROM items WHERE n = 2");
  AddInsert(3);
  std::unique_ptr<BackgroundRun> holder = Start({"-lockMode=table", "up"});
  ASSERT_TRUE(WaitForOutput(*holder, "Executing ID :  2"))
      << holder->Wait().out;
  RunOutput unlocked = Quillfen({"unlock"});
  EXPECT_EQ(unlocked.exit_code, 0) << unlocked.out << unlocked.err;
  EXPECT_NE(unlocked.out.find("Removed the run lock row"), std::string::npos)
      << unlocked.out;
  RunOutput held = holder->Wait();
  const std::string both = held.out + held.err;
  EXPECT_EQ(held.exit_code, 1) << both;
  EXPECT_NE(both.find("lost the run lock to \"quillfen unlock\""),
            std::string::npos)
      << both;
  EXPECT_EQ(Count("n = 3"), "0");
  if (OnMariaDb()) {
    EXPECT_TRUE(StoppedBefore(both, "3")) << both;
    EXPECT_EQ(Recorded(), (Versions{"1", "2"}));
    EXPECT_EQ(Count("n = 2"), "1");
  } else {
    EXPECT_EQ(Recorded(), Versions{"1"});
    EXPECT_NE(both.find(": 2 rolled back, not recorded"), std::string::npos)
        << both;
    EXPECT_EQ(Count("n = 2"), "0");
  }
  RunOutput next = Quillfen({"-lockMode=table", "up"});
  EXPECT_EQ(next.exit_code, 0) << next.out << next.err;
  EXPECT_EQ(Recorded(), (Versions{"1", "2", "3"}));
  EXPECT_EQ(Count("n = 2"), "1");
  EXPECT_EQ(Count("n = 3"), "1");
}

}  // namespace
}  // namespace quillfen::e2e
