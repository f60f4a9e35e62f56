// The signals that ask a run to stop, and what a run that stopped for one
// ends with: exit status 128 + the signal's number, as a shell reports a
// process the signal ended.
#ifndef QUILLFEN_COMMON_INTERRUPT_H_
#define QUILLFEN_COMMON_INTERRUPT_H_

#include <string_view>

#include "common/status.h"

namespace quillfen {

enum class Interrupt {
  kInterrupt,  // SIGINT (^C)
  kTerminate,  // SIGTERM
  kHangUp,     // SIGHUP (the terminal went away)
};

// "SIGINT", "SIGTERM", "SIGHUP".
constexpr std::string_view SignalName(Interrupt signal) {
  switch (signal) {
    case Interrupt::kInterrupt:
      return "SIGINT";
    case Interrupt::kTerminate:
      return "SIGTERM";
    case Interrupt::kHangUp:
      return "SIGHUP";
  }
  return "";
}

// The error kind of a run stopped by `signal`, whose exit status is 130,
// 143 or 129 (cli/report.cc).
constexpr ErrorKind ErrorKindOf(Interrupt signal) {
  switch (signal) {
    case Interrupt::kInterrupt:
      return ErrorKind::kInterrupted;
    case Interrupt::kTerminate:
      return ErrorKind::kTerminated;
    case Interrupt::kHangUp:
      return ErrorKind::kHungUp;
  }
  return ErrorKind::kInterrupted;
}

// 130, 143, 129: 128 + SIGINT's 2, SIGTERM's 15, SIGHUP's 1.
constexpr int ExitStatusOf(Interrupt signal) {
  switch (signal) {
    case Interrupt::kInterrupt:
      return 130;
    case Interrupt::kTerminate:
      return 143;
    case Interrupt::kHangUp:
      return 129;
  }
  return 130;
}

}  // namespace quillfen

#endif  // QUILLFEN_COMMON_INTERRUPT_H_
