// The table lock against the real servers and a real SQLite file: runs'
// locks on connections of one database, a stalled holder stood in for by
// one that stops renewing, the database clock's expiry moved back on
// another connection to show it counts for nothing.
#include "session/table_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "datatypes/catalogue.h"
#include "testing/captured_console.h"
#include "testing/scratch_database.h"

namespace quillfen {
namespace {

using testing::Server;
using namespace std::chrono_literals;

DbType TypeOf(Server s) {
  return s == Server::kMariaDb    ? DbType::kMySQL
         : s == Server::kPostgres ? DbType::kPostgres
                                  : DbType::kSQLite;
}

class TableLockTest : public ::testing::TestWithParam<Server> {
 protected:
  std::unique_ptr<SqlWriter> Writer() const {
    const DbType type = TypeOf(GetParam());
    return NewSqlWriter(type, catalogue_,
                        SqlNames{std::string(FactsOf(type).quote), "idx", "",
                                 "schema_migrations"});
  }
  // Waits out a quarter of a one-second lease, so that a renewal is due.
  static void UntilRenewalDue() { std::this_thread::sleep_for(300ms); }

  Catalogue catalogue_;
  testing::CapturedConsole console_;
};

INSTANTIATE_TEST_SUITE_P(AllServers, TableLockTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

// Polls as a waiting run does until `lock` is taken or `limit` passes.
bool TakenWithin(TableLock& lock, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    Result<bool> taken = lock.TryTake();
    if (!taken.ok()) {
      ADD_FAILURE() << taken.status().message();
      return false;
    }
    if (*taken) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

TEST_P(TableLockTest, RowChangesHandsOnlyAfterALeaseWithoutRenewals) {
  QF_SCRATCH_DATABASE(db, GetParam());
  auto first = db.Connect();
  auto second = db.Connect();
  auto third = db.Connect();
  ASSERT_TRUE(first.ok() && second.ok() && third.ok());
  const std::unique_ptr<SqlWriter> writer = Writer();
  TableLock a(**first, *writer, console_.console(), "run A", 1s);
  TableLock b(**second, *writer, console_.console(), "run B", 600s);
  ASSERT_TRUE(
      (*first)->Execute(writer->lockStatement(SqlWriter::Lock::kCreate)).ok());
  ASSERT_TRUE(a.PrepareTable().ok());

  Result<bool> taken = a.TryTake();
  ASSERT_TRUE(taken.ok()) << taken.status().message();
  EXPECT_TRUE(*taken);
  taken = b.TryTake();
  ASSERT_TRUE(taken.ok()) << taken.status().message();
  EXPECT_FALSE(*taken) << "A holds it";
  EXPECT_EQ(b.description(),
            "the run lock row in schema_migrations_lock (held by run A; after "
            "a crash, \"quillfen unlock\" removes it)");

  // A renews through its heartbeat's connection and its fences: B, which
  // waits a whole lease of A's (1 s, as the row says) for the row to stay
  // put, never gets it; nor does a lease the database's clock says is
  // long over count.
  const std::string expire_on_the_server_clock =
      "UPDATE " + writer->Name("schema_migrations_lock") + " SET " +
      writer->Name("lease_expires") + " = " + writer->Name("lease_expires") +
      " - 1000";
  for (int i = 0; i < 6; ++i) {
    std::this_thread::sleep_for(300ms);
    if (i % 2 == 0) {
      a.Heartbeat(**third);
    } else {
      ASSERT_TRUE((*first)->Execute(a.Fence("")).ok());
    }
    ASSERT_TRUE((*third)->Execute(expire_on_the_server_clock).ok());
    taken = b.TryTake();
    ASSERT_TRUE(taken.ok()) << taken.status().message();
    ASSERT_FALSE(*taken) << "renewed " << i;
  }
  EXPECT_EQ(a.LostTo(), std::nullopt);

  // A stalls after naming a migration in flight: B takes over once the
  // row has stood still for a second of its own clock, and learns it.
  ASSERT_TRUE((*first)->Execute(a.Fence("up 7")).ok());
  ASSERT_TRUE(TakenWithin(b, 3s));
  EXPECT_NE(console_.out().find("Took over the run lock from run A, whose "
                                "lease had run out"),
            std::string::npos)
      << console_.out();
  EXPECT_EQ(b.in_flight(), "up 7");

  // A comes back: its fence fails, it knows to whom it lost, and its
  // release leaves B's row alone.
  EXPECT_FALSE((*first)->Execute(a.Fence("")).ok());
  EXPECT_EQ(a.LostTo(), std::optional<std::string>("run B"));
  UntilRenewalDue();
  Status renewed = a.RenewIfDue();
  EXPECT_EQ(renewed.kind(), ErrorKind::kLock);
  EXPECT_NE(renewed.message().find("lost the run lock in "
                                   "schema_migrations_lock to another run "
                                   "(run B)"),
            std::string::npos)
      << renewed.message();
  a.Release();

  // B leaves the migration in flight unsettled: the row stays, held by no
  // one, and the next run takes it at once, still naming the migration;
  // settled, its release removes the row.
  b.Release();
  TableLock c(**third, *writer, console_.console(), "run C", 600s);
  taken = c.TryTake();
  ASSERT_TRUE(taken.ok()) << taken.status().message();
  EXPECT_TRUE(*taken);
  EXPECT_EQ(c.in_flight(), "up 7");
  EXPECT_TRUE(c.SettleInFlight().ok());
  EXPECT_EQ(c.in_flight(), "");
  c.Release();
  Result<std::optional<std::string>> removed =
      TableLock::Remove(**first, *writer);
  ASSERT_TRUE(removed.ok()) << removed.status().message();
  EXPECT_EQ(*removed, std::nullopt);
}

// A lock table an older quillfen made gets the columns it lacks, which
// that quillfen's own statements leave at their defaults.
TEST_P(TableLockTest, OlderLockTableGetsItsColumns) {
  QF_SCRATCH_DATABASE(db, GetParam());
  auto first = db.Connect();
  auto second = db.Connect();
  ASSERT_TRUE(first.ok() && second.ok());
  const std::unique_ptr<SqlWriter> writer = Writer();
  const std::string table = writer->Name("schema_migrations_lock");
  ASSERT_TRUE((*first)
                  ->Execute("CREATE TABLE " + table +
                            " (name VARCHAR(64) NOT NULL PRIMARY KEY, owner "
                            "VARCHAR(255) NOT NULL, lease_expires BIGINT NOT "
                            "NULL)")
                  .ok());
  TableLock a(**first, *writer, console_.console(), "run A", 1s);
  TableLock b(**second, *writer, console_.console(), "run B", 1s);
  Status prepared = a.PrepareTable();
  ASSERT_TRUE(prepared.ok()) << prepared.message();
  ASSERT_TRUE(b.PrepareTable().ok()) << "added already";
  ASSERT_TRUE((*second)
                  ->Execute(writer->lockStatement(SqlWriter::Lock::kTake,
                                                  "older run", 60))
                  .ok());
  Result<bool> taken = a.TryTake();
  ASSERT_TRUE(taken.ok()) << taken.status().message();
  EXPECT_FALSE(*taken);
  EXPECT_NE(a.description().find("held by older run"), std::string::npos);
  EXPECT_TRUE(TakenWithin(a, 3s));
  EXPECT_EQ(a.in_flight(), "");
}

TEST_P(TableLockTest, ReleaseFreesTheRowAndUnlockStopsTheHolder) {
  QF_SCRATCH_DATABASE(db, GetParam());
  auto first = db.Connect();
  auto second = db.Connect();
  ASSERT_TRUE(first.ok() && second.ok());
  const std::unique_ptr<SqlWriter> writer = Writer();
  // Without a lock table there is nothing to remove.
  Result<std::optional<std::string>> removed =
      TableLock::Remove(**first, *writer);
  ASSERT_TRUE(removed.ok()) << removed.status().message();
  EXPECT_EQ(*removed, std::nullopt);

  TableLock a(**first, *writer, console_.console(), "run A", 1s);
  TableLock b(**second, *writer, console_.console(), "run B", 1s);
  ASSERT_TRUE(
      (*first)->Execute(writer->lockStatement(SqlWriter::Lock::kCreate)).ok());
  ASSERT_TRUE(*a.TryTake());
  a.Release();
  Result<bool> taken = b.TryTake();
  ASSERT_TRUE(taken.ok()) << taken.status().message();
  EXPECT_TRUE(*taken);

  removed = TableLock::Remove(**first, *writer);
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(*removed, std::optional<std::string>("run B"));
  UntilRenewalDue();
  Status renewed = b.RenewIfDue();
  EXPECT_EQ(renewed.kind(), ErrorKind::kLock);
  EXPECT_NE(renewed.message().find("its row was removed"), std::string::npos)
      << renewed.message();
}

TEST(TableLockOwnerTest, NamesHostProcessConnectionAndStart) {
  const auto start = std::chrono::sys_days{std::chrono::year{2027} /
                                           std::chrono::January / 3} +
                     11h + 22min + 27s;
  const std::string owner = LockOwner("42", start);
  EXPECT_TRUE(owner.starts_with("host ")) << owner;
  EXPECT_NE(owner.find(", process " + std::to_string(getpid()) +
                       ", connection 42, started 2027-01-03 11:22:27 UTC"),
            std::string::npos)
      << owner;
  EXPECT_EQ(LockOwner("", start).find("connection"), std::string::npos);
}

}  // namespace
}  // namespace quillfen
