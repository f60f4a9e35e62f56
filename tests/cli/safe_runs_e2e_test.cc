// Safe runs through the built binary on SQLite, MariaDB and PostgreSQL: two
// runs at once apply every migration exactly once, a killed run's lock goes
// with it while a run that waits for it says so and gives up, and the
// status action before and after.
#include <chrono>
#include <string>
#include <vector>

#include "background_run.h"
#include "gtest/gtest.h"
#include "runner_e2e_support.h"

namespace quillfen::e2e {
namespace {

class SafeRunsE2eTest : public DatabaseE2eTest {
 protected:
  void Add(const std::string& id, const std::string& up) {
    dir_.Write(id + ".json.qlfen", MigrationJson(id, up, "DROP TABLE t" + id));
  }
  std::unique_ptr<BackgroundRun> Start(
      const std::vector<std::string>& action,
      BackgroundRun::Stdout mode = BackgroundRun::Stdout::kFile) {
    return std::make_unique<BackgroundRun>(Args(action), dir_.path(), Input(),
                                           mode);
  }
};

INSTANTIATE_TEST_SUITE_P(AllDatabases, SafeRunsE2eTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

TEST_P(SafeRunsE2eTest, TwoRunsStartedTogetherApplyEachMigrationOnce) {
  ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
  Versions ids;
  for (int i = 1; i <= 50; ++i) {
    ids.push_back(std::to_string(1000 + i));
    Add(ids.back(), "CREATE TABLE t" + ids.back() + " (a INT)");
  }
  auto first = Start({"up"});
  auto second = Start({"up"});
  RunOutput a = first->Wait();
  RunOutput b = second->Wait();
  EXPECT_EQ(a.exit_code, 0) << a.out << a.err;
  EXPECT_EQ(b.exit_code, 0) << b.out << b.err;
  EXPECT_EQ(Count(a.out + b.out, Done()), 2u);
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Count(a.out + b.out, "Executing ID :  " + id + "\n"), 1u);
    EXPECT_TRUE(db_->HasTable("t" + id));
  }
  EXPECT_EQ(Recorded(), ids);  // each version once
}

// An up and a down started together run one after the other: the history
// ends as a run of the oldest versions, never with a gap that a later up
// would fill out of order.
TEST_P(SafeRunsE2eTest, UpAndDownStartedTogetherDoNotInterleave) {
  ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
  Versions ids;
  for (int i = 1; i <= 40; ++i) {
    ids.push_back(std::to_string(1000 + i));
    Add(ids.back(), "CREATE TABLE t" + ids.back() + " (a INT)");
  }
  ASSERT_EQ(Quillfen({"up", ids[0], ids[1], ids[2]}).exit_code, 0);
  auto up = Start({"up"});
  auto down = Start({"down", "15"});
  RunOutput a = up->Wait();
  RunOutput b = down->Wait();
  EXPECT_EQ(a.exit_code, 0) << a.out << a.err;
  EXPECT_EQ(b.exit_code, 0) << b.out << b.err;
  const Versions recorded = Recorded();
  // Down first: 3 - 3 = 0 left, then all 40; up first: 40 - 15 = 25.
  ASSERT_TRUE(recorded.size() == 40 || recorded.size() == 25)
      << recorded.size();
  EXPECT_EQ(recorded, Versions(ids.begin(), ids.begin() + recorded.size()));
}

TEST_P(SafeRunsE2eTest, KilledRunsLockGoesWithItAndWaitersSaySo) {
  ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
  // The first migration's statement is printed before it runs; too long for
  // the pipe, it leaves the run stuck there holding the lock (and, on
  // PostgreSQL and SQLite, an open transaction).
  Add("1", "CREATE TABLE t1 (a INT) /*" + std::string(300000, 'x') + "*/");
  Add("2", "CREATE TABLE t2 (a INT)");
  auto stuck = Start({"up"}, BackgroundRun::Stdout::kUnreadPipe);
  ASSERT_TRUE(stuck->WaitUntilStdoutBlocks(std::chrono::seconds(30)));

  RunOutput waiter = Quillfen({"-lockTimeout=1", "up"});
  EXPECT_EQ(waiter.exit_code, 1);
  const std::string reading = Prompt() + Info("Reading migration files...");
  EXPECT_EQ(waiter.out.rfind(reading, 0), 0u) << waiter.out;
  const std::string lines = waiter.out.substr(reading.size());
  // The lock is named as the dialect tests check; here only the frames.
  auto opening = [](const std::string& colour, const std::string& label,
                    const std::string& start) {
    std::string line = Frame(colour, label, start);
    return line.substr(0, line.size() - (kEsc + "[0m").size());
  };
  const std::string info = opening("0;36", "INFO", "Another run holds the ");
  const std::string error =
      opening("31", "ERROR", "Gave up after 1 second waiting for the ");
  EXPECT_EQ(lines.rfind(info, 0), 0u) << lines;
  EXPECT_NE(lines.find("; waiting up to 1 second..." + kEsc + "[0m\n" + error),
            std::string::npos)
      << lines;
  EXPECT_TRUE(lines.ends_with(
      ": another run still holds it (-lockTimeout sets how long to wait)." +
      kEsc + "[0m\n"))
      << lines;
  EXPECT_EQ(Count(lines, "\n"), 2u) << lines;

  stuck->Kill();
  EXPECT_EQ(stuck->Wait().exit_code, 128 + SIGKILL);
  EXPECT_FALSE(db_->HasTable("t1"));

  const auto start = std::chrono::steady_clock::now();
  RunOutput next = Quillfen({"-lockTimeout=30", "up"});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(next.exit_code, 0) << next.err;
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_EQ(Recorded(), (Versions{"1", "2"}));
  EXPECT_TRUE(db_->HasTable("t1"));
}

TEST_P(SafeRunsE2eTest, StatusBeforeAndAfter) {
  Add("1", "CREATE TABLE t1 (a INT)");
  Add("2", "CREATE TABLE t2 (a INT)");
  const std::string listed =
      "1  ./1.json.qlfen  pending\n"
      "2  ./2.json.qlfen  pending\n" +
      Info("0 applied, 2 pending.");

  RunOutput before = Quillfen({"status"});
  if (GetParam() == Server::kSqlite) {
    // The database file does not exist yet, and status does not make it.
    EXPECT_EQ(before.exit_code, 1);
    EXPECT_EQ(before.out, "");
    EXPECT_TRUE(before.err.ends_with(db_->settings().database +
                                     ": no such database file\n"))
        << before.err;
    db_->Column("SELECT 1");  // now an empty database file exists
    before = Quillfen({"status"});
  }
  EXPECT_EQ(before.exit_code, 0) << before.err;
  EXPECT_EQ(before.out,
            Prompt() +
                Info("The history table schema_migrations does not exist yet, "
                     "so no migration is applied (\"quillfen create\" creates "
                     "it).") +
                listed + Done());
  EXPECT_FALSE(db_->HasTable("schema_migrations"));

  ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
  RunOutput gate = Quillfen({"status", "--exit-code"});
  EXPECT_EQ(gate.exit_code, 3);
  EXPECT_EQ(gate.out, Prompt() + listed);
  EXPECT_EQ(gate.err, "");

  ASSERT_EQ(Quillfen({"up", "1"}).exit_code, 0);
  RunOutput after = Quillfen({"st", "--exit-code"});
  EXPECT_EQ(after.exit_code, 3);
  EXPECT_EQ(after.out, Prompt() + "1  ./1.json.qlfen  applied\n" +
                           "2  ./2.json.qlfen  pending\n" +
                           Info("1 applied, 1 pending."));
  ASSERT_EQ(Quillfen({"up"}).exit_code, 0);
  after = Quillfen({"st", "--exit-code"});
  EXPECT_EQ(after.exit_code, 0);
  EXPECT_TRUE(after.out.ends_with(Info("2 applied, 0 pending.") + Done()))
      << after.out;
}

}  // namespace
}  // namespace quillfen::e2e
