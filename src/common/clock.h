// Local wall-clock time behind an interface, so tests can fix it.
#ifndef QUILLFEN_COMMON_CLOCK_H_
#define QUILLFEN_COMMON_CLOCK_H_

#include <chrono>
#include <ctime>
#include <string>

namespace quillfen {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the epoch.
  virtual std::time_t Now() const = 0;
  // An instant of a clock that never goes back, for how long something
  // took.
  virtual std::chrono::steady_clock::time_point Monotonic() const {
    return std::chrono::steady_clock::now();
  }
};

class SystemClock : public Clock {
 public:
  std::time_t Now() const override;
};

// A clock that always answers the same instant (tests).
class FixedClock : public Clock {
 public:
  explicit FixedClock(std::time_t t) : t_(t) {}
  std::time_t Now() const override { return t_; }
  void Set(std::time_t t) { t_ = t; }
  // Stands still too, so every duration is 0.
  std::chrono::steady_clock::time_point Monotonic() const override {
    return {};
  }

 private:
  std::time_t t_;
};

// "YYYYMMDDhhmmss" of `t` in local time: the version stamp of a migration.
std::string VersionStamp(std::time_t t);
// "YYYY/MM/DD hh:mm:ss" of `t` in local time: the prefix of a log line.
std::string LogStamp(std::time_t t);

}  // namespace quillfen

#endif  // QUILLFEN_COMMON_CLOCK_H_
