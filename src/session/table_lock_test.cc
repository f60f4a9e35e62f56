// The table lock against the real servers and a real SQLite file: two runs'
// locks on two connections of one database, the lease's expiry stood in
// for by moving it back on a third.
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

TEST_P(TableLockTest, OneHolderAtATimeAndAnExpiredLeaseChangesHands) {
  QF_SCRATCH_DATABASE(db, GetParam());
  auto first = db.Connect();
  auto second = db.Connect();
  ASSERT_TRUE(first.ok() && second.ok());
  const std::unique_ptr<SqlWriter> writer = Writer();
  TableLock a(**first, *writer, console_.console(), "run A", 1s);
  TableLock b(**second, *writer, console_.console(), "run B", 600s);
  ASSERT_TRUE(
      (*first)->Execute(writer->lockStatement(SqlWriter::Lock::kCreate)).ok());

  Result<bool> taken = a.TryTake();
  ASSERT_TRUE(taken.ok()) << taken.status().message();
  EXPECT_TRUE(*taken);
  taken = b.TryTake();
  ASSERT_TRUE(taken.ok()) << taken.status().message();
  EXPECT_FALSE(*taken) << "A's lease has not run out";
  EXPECT_EQ(b.description(),
            "the run lock row in schema_migrations_lock (held by run A; after "
            "a crash, \"quillfen unlock\" removes it)");
  UntilRenewalDue();
  EXPECT_TRUE(a.RenewIfDue().ok());

  // A stalls: its lease runs out.
  ASSERT_TRUE((*db.Connect())
                  ->Execute("UPDATE " + writer->Name("schema_migrations_lock") +
                            " SET " + writer->Name("lease_expires") + " = " +
                            writer->Name("lease_expires") + " - 1000")
                  .ok());
  taken = b.TryTake();
  ASSERT_TRUE(taken.ok()) << taken.status().message();
  EXPECT_TRUE(*taken);
  EXPECT_NE(console_.out().find("Took over the run lock from run A, whose "
                                "lease had run out"),
            std::string::npos);

  // A comes back: it stops at its next renewal, and its release leaves
  // B's row alone.
  UntilRenewalDue();
  Status renewed = a.RenewIfDue();
  EXPECT_EQ(renewed.kind(), ErrorKind::kLock);
  EXPECT_NE(renewed.message().find("lost the run lock in "
                                   "schema_migrations_lock to another run "
                                   "(run B)"),
            std::string::npos)
      << renewed.message();
  a.Release();
  Result<std::optional<std::string>> removed =
      TableLock::Remove(**first, *writer);
  ASSERT_TRUE(removed.ok()) << removed.status().message();
  EXPECT_EQ(*removed, std::optional<std::string>("run B"));
  removed = TableLock::Remove(**first, *writer);
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(*removed, std::nullopt);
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
