/*
 * Renders local-time stamps through one shared formatter and reads the system clock.
 */
#include "common/clock.h"

namespace quillfen {
namespace {

std::string Format(std::time_t t, const char* fmt) {
  std::tm tm{};
  localtime_r(&t, &tm);
  // A log stamp with a four-digit year needs 20 bytes, terminator included.
  char buf[32];
  size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
  return std::string(buf, n);
}

}  // namespace

std::time_t SystemClock::Now() const { return std::time(nullptr); }

std::string VersionStamp(std::time_t t) { return Format(t, "%Y%m%d%H%M%S"); }

std::string LogStamp(std::time_t t) { return Format(t, "%Y/%m/%d %H:%M:%S"); }

}  // namespace quillfen
