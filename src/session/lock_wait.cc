// Waiting for a lock another run holds: the run lock, a migration's write
// lock, the lock of a change of the history.
#include <chrono>
#include <thread>

#include "session/session.h"

namespace quillfen {
namespace {

// How often a lock held by another run is tried again.
constexpr std::chrono::milliseconds kPollInterval{100};

std::string Seconds(std::chrono::seconds s) {
  return std::to_string(s.count()) + (s.count() == 1 ? " second" : " seconds");
}

}  // namespace

Status SqlSession::AwaitLock(const RunSafety& safety,
                             const std::string& description, bool& announced,
                             const std::function<Result<bool>()>& attempt) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + safety.lock_timeout;
  for (;;) {
    QF_ASSIGN_OR_RETURN(bool taken, attempt());
    if (taken) return Status::Ok();
    QF_RETURN_IF_ERROR(StopRequested("waiting for " + description));
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      return Status(ErrorKind::kLock,
                    "Gave up after " + Seconds(safety.lock_timeout) +
                        " waiting for " + description +
                        ": another run still holds it (-lockTimeout sets how "
                        "long to wait).");
    }
    if (!announced) {
      console_.PrintStatus(Label::kInfo, "Another run holds " + description +
                                             "; waiting up to " +
                                             Seconds(safety.lock_timeout) +
                                             "...");
      announced = true;
      console_.Flush();
    }
    std::this_thread::sleep_for(
        std::min<Clock::duration>(kPollInterval, deadline - now));
  }
}

}  // namespace quillfen
