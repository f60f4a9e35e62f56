// A migration that gave up waiting for a lock, nothing of it having taken
// effect, is tried again a few times: the session that held the lock (a
// long query, a dump) has often ended by then.
#include <algorithm>
#include <chrono>
#include <thread>

#include "runner/runner.h"

namespace quillfen {
namespace {

// The waits double up to this.
constexpr int kLongestWaitSeconds = 64;

std::string Seconds(long long s) {
  return std::to_string(s) + (s == 1 ? " second" : " seconds");
}

}  // namespace

Status Runner::RunSection(MigrationStep& step, MigrationStep::Unit unit,
                          const std::string& path, const Migration& m,
                          const UpDown& section, Direction direction,
                          const std::string& checksum) {
  for (int retry = 0;; ++retry) {
    Status ran = RunSectionOnce(step, std::move(unit), path, m, section,
                                direction, checksum);
    if (ran.ok() || !step.retriable() || StopAsked()) return ran;
    if (retry >= safety_.db_lock_retries) {
      if (retry == 0) return ran;
      return Status(ran.kind(), ran.message() + "\n" + path + " was tried " +
                                    std::to_string(retry + 1) +
                                    " times (-dbLockRetries); nothing of it "
                                    "took effect.");
    }
    const int wait = std::min(1 << std::min(retry, 6), kLongestWaitSeconds);
    console_.PrintStatus(
        Label::kInfo,
        path +
            " gave up waiting for a lock another session holds, and "
            "nothing of it took effect: trying it again in " +
            Seconds(wait) + " (" + std::to_string(retry + 1) + " of " +
            std::to_string(safety_.db_lock_retries) + ").");
    console_.Flush();
    // A signal ends the pause: the migration is then not tried again.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::seconds(wait);
    while (std::chrono::steady_clock::now() < until) {
      if (StopAsked()) return ran;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    QF_ASSIGN_OR_RETURN(unit, step.Open(m, direction));
    // Another run took care of it meanwhile (SQLite's per-migration lock).
    if (unit == nullptr) return Status::Ok();
    if (!Quiet()) WriteRunning(path);
  }
}

}  // namespace quillfen
