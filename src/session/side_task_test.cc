/*
 * Runs SideTask::While against real sleeps, with openers that count their calls, and checks when
 * the task is called, which connection it gets and how often one is opened. The tasks run on the
 * worker thread, while the results are read on the test's thread once While has returned. By then
 * Stop has waited for a call in flight, which is why `calls` in the first test can be a plain
 * vector.
 */
#include "session/side_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace quillfen {
namespace {

using std::chrono::milliseconds;

// A connection nobody calls: the opener's only job is to be counted.
class NoConnection : public Connection {
 public:
  CallOutcome Execute(const std::string&) override { return {}; }
  Result<std::optional<std::string>> QueryValue(const std::string&,
                                                FailureKind*) override {
    return std::optional<std::string>();
  }
  Result<std::vector<std::string>> QueryColumn(const std::string&,
                                               FailureKind*) override {
    return std::vector<std::string>{};
  }
  Result<std::vector<std::vector<std::string>>> QueryRows(
      const std::string&, FailureKind*) override {
    return std::vector<std::vector<std::string>>{};
  }
  bool BackslashEscapes() const override { return false; }
  bool InTransaction() const override { return false; }
  Status GuardCommit(bool) override { return Status::Ok(); }
};

TEST(SideTaskTest, CallsTheTaskWhileTheBodyRunsAndStopsWithIt) {
  std::atomic<int> opened = 0;
  SideTask side([&]() -> Result<std::unique_ptr<Connection>> {
    ++opened;
    return std::unique_ptr<Connection>(new NoConnection);
  });
  std::vector<SideTask::Clock::duration> calls;
  const SideTask::Schedule schedule{milliseconds(50), milliseconds(50), true};
  auto task = [&](Connection* c, SideTask::Clock::duration elapsed) {
    EXPECT_NE(c, nullptr);
    calls.push_back(elapsed);
  };
  const int result = side.While(schedule, task, [] {
    // The worker looks about every 100 ms, so this body spans some four looks, at roughly 100,
    // 200, 300 and 400 ms. Each comes over 50 ms after the previous call, and two calls are enough
    // to pass.
    std::this_thread::sleep_for(milliseconds(450));
    return 7;
  });
  EXPECT_EQ(result, 7);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_GE(calls.front(), milliseconds(50));
  const std::size_t when_stopped = calls.size();
  std::this_thread::sleep_for(milliseconds(250));
  EXPECT_EQ(calls.size(), when_stopped);  // nothing once the body returned

  // A body quicker than the first delay: no call, and the connection made
  // once is kept for later statements.
  calls.clear();
  side.While(schedule, task, [] { return 0; });
  EXPECT_TRUE(calls.empty());
  side.While(schedule, task, [] {
    std::this_thread::sleep_for(milliseconds(250));
    return 0;
  });
  EXPECT_FALSE(calls.empty());
  EXPECT_EQ(opened, 1);
}

TEST(SideTaskTest, TasksThatNeedNoConnectionOpenNone) {
  std::atomic<int> opened = 0;
  SideTask side([&]() -> Result<std::unique_ptr<Connection>> {
    ++opened;
    // Work also passes null when an opener fails, so a null connection alone would not prove that
    // none was tried. The count staying at 0 does.
    return Status(ErrorKind::kDatabase, "unreachable");
  });
  std::atomic<int> calls = 0;
  side.While(
      {milliseconds(10), milliseconds(10), false},
      [&](Connection* c, SideTask::Clock::duration) {
        EXPECT_EQ(c, nullptr);
        ++calls;
      },
      [] {
        std::this_thread::sleep_for(milliseconds(250));
        return 0;
      });
  EXPECT_GT(calls, 0);
  EXPECT_EQ(opened, 0);
}

}  // namespace
}  // namespace quillfen
