#include "platform/interrupts.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace quillfen {
namespace {

// Signals sent to the process while a watch lives reach the listener's
// thread, each as what it is, and end nothing.
TEST(InterruptListenerTest, TakesEachSignalOnItsOwnThread) {
  InterruptWatch watch;
  ASSERT_GE(watch.fd(), 0);
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<Interrupt> taken;
  {
    InterruptListener listener(watch, [&](Interrupt signal) {
      std::lock_guard<std::mutex> lock(mutex);
      taken.push_back(signal);
      arrived.notify_all();
    });
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      std::unique_lock<std::mutex> lock(mutex);
      const std::size_t before = taken.size();
      kill(getpid(), signal);
      ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(10),
                                   [&] { return taken.size() > before; }))
          << "signal " << signal;
    }
  }
  EXPECT_EQ(taken, (std::vector<Interrupt>{Interrupt::kInterrupt,
                                           Interrupt::kTerminate,
                                           Interrupt::kHangUp}));
}

}  // namespace
}  // namespace quillfen
