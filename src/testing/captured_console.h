// A Console writing into strings, with a fixed clock.
#ifndef QUILLFEN_TESTING_CAPTURED_CONSOLE_H_
#define QUILLFEN_TESTING_CAPTURED_CONSOLE_H_

#include <sstream>
#include <string>

#include "common/clock.h"
#include "common/console.h"

namespace quillfen::testing {

// 2015-02-17 10:30:00 UTC; the test runner sets TZ=UTC.
inline constexpr std::time_t kFixedTime = 1424169000;

class CapturedConsole {
 public:
  explicit CapturedConsole(Colours colours = {})
      : clock_(kFixedTime), console_(out_, err_, clock_, colours) {}
  Console& console() { return console_; }
  FixedClock& clock() { return clock_; }
  // Standard output so far, with what the console gathered sent first.
  std::string out() {
    console_.Flush();
    return out_.str();
  }
  std::string err() const { return err_.str(); }
  void Clear() {
    console_.Flush();
    out_.str("");
    err_.str("");
  }

 private:
  std::ostringstream out_;
  std::ostringstream err_;
  FixedClock clock_;
  Console console_;
};

}  // namespace quillfen::testing

#endif  // QUILLFEN_TESTING_CAPTURED_CONSOLE_H_
