#include "cli/report.h"

#include <array>

namespace quillfen::cli {
namespace {

// How a failure is shown.
enum class Shown {
  kErrorLine,        // [ERROR] status line on standard output
  kErrorLineStderr,  // [ERROR] status line on standard error
  kErrorLineHints,   // the first line as an [ERROR] status line on standard
                     // error, the lines after it (the way on) as they stand
  kErrorLog,         // log line (date prefix) holding the [ERROR] frame
  kLog,              // plain log line (date prefix) on standard error
  kPlain,            // plain line on standard output
  kPlainStderr,      // the text on standard error as it stands
  kNothing,          // nothing: the output already says it
};

struct Presentation {
  ErrorKind kind;
  Shown shown;
  int exit_code;
};

constexpr std::array<Presentation, 31> kPresentations = {{
    {ErrorKind::kOk, Shown::kNothing, 0},
    {ErrorKind::kDatabase, Shown::kLog, 1},
    {ErrorKind::kUnreachable, Shown::kLog, 1},
    {ErrorKind::kTls, Shown::kErrorLine, 1},
    {ErrorKind::kGaveUpWaiting, Shown::kErrorLine, 1},
    {ErrorKind::kReadOnlyServer, Shown::kErrorLine, 1},
    {ErrorKind::kMissingDirectory, Shown::kLog, 1},
    {ErrorKind::kFile, Shown::kErrorLine, 1},
    {ErrorKind::kSettings, Shown::kErrorLine, 1},
    {ErrorKind::kLock, Shown::kErrorLine, 1},
    {ErrorKind::kUnsupportedType, Shown::kPlain, 1},
    {ErrorKind::kBadColumn, Shown::kErrorLog, 1},
    {ErrorKind::kBadDownCount, Shown::kErrorLog, 1},
    {ErrorKind::kMigrationFailed, Shown::kErrorLog, 1},
    {ErrorKind::kRefused, Shown::kErrorLineHints, 1},
    {ErrorKind::kLint, Shown::kErrorLineHints, 5},
    {ErrorKind::kRuntime, Shown::kErrorLine, 1},
    {ErrorKind::kTargetsFailed, Shown::kErrorLineHints, 1},
    {ErrorKind::kInterrupted, Shown::kErrorLineHints, 130},
    {ErrorKind::kTerminated, Shown::kErrorLineHints, 143},
    {ErrorKind::kHungUp, Shown::kErrorLineHints, 129},
    {ErrorKind::kNoAction, Shown::kErrorLine, 2},
    {ErrorKind::kUsage, Shown::kErrorLineHints, 2},
    {ErrorKind::kFlags, Shown::kPlainStderr, 2},
    {ErrorKind::kUnknownSubAction, Shown::kPlainStderr, 2},
    {ErrorKind::kConfigFile, Shown::kErrorLineStderr, 2},
    {ErrorKind::kInput, Shown::kErrorLineStderr, 2},
    {ErrorKind::kNoPassword, Shown::kErrorLine, 2},
    {ErrorKind::kPending, Shown::kNothing, 3},
    {ErrorKind::kModified, Shown::kNothing, 4},
    {ErrorKind::kDrift, Shown::kErrorLineHints, 6},
}};

// Every kind has its row, at the kind's own place.
constexpr bool EveryKindInOrder() {
  for (size_t i = 0; i < kPresentations.size(); ++i) {
    if (static_cast<size_t>(kPresentations[i].kind) != i) return false;
  }
  return kPresentations.size() == static_cast<size_t>(ErrorKind::kDrift) + 1;
}
static_assert(EveryKindInOrder(), "one row per ErrorKind, in enum order");

const Presentation& PresentationOf(ErrorKind kind) {
  return kPresentations[static_cast<size_t>(kind)];
}

}  // namespace

int ExitCodeFor(ErrorKind kind) { return PresentationOf(kind).exit_code; }

int ReportFailure(const Status& status, Console& console) {
  if (status.ok()) return 0;
  const Presentation& p = PresentationOf(status.kind());
  const std::string& msg = status.message();
  switch (p.shown) {
    case Shown::kErrorLine:
      console.PrintStatus(Label::kError, msg);
      break;
    case Shown::kErrorLineStderr:
      console.PrintStatusErr(Label::kError, msg);
      break;
    case Shown::kErrorLineHints: {
      const size_t end = msg.find('\n');
      console.PrintStatusErr(Label::kError, msg.substr(0, end));
      if (end != std::string::npos)
        console.WriteErr(msg.substr(end + 1) + "\n");
      break;
    }
    case Shown::kErrorLog:
      console.LogStatus(Label::kError, msg);
      break;
    case Shown::kLog:
      console.Log(msg);
      break;
    case Shown::kPlain:
      console.Print(msg);
      break;
    case Shown::kPlainStderr:
      console.WriteErr(msg);
      break;
    case Shown::kNothing:
      break;
  }
  return p.exit_code;
}

}  // namespace quillfen::cli
