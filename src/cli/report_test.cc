/*
 * Reports a one-letter message for each listed kind to a captured console and compares both output
 * streams, so text on the wrong stream fails as well. ExitCodeFor is held to the same rows, as it
 * has to agree with what ReportFailure returns.
 */
#include "cli/report.h"

#include <gtest/gtest.h>

#include "testing/captured_console.h"

namespace quillfen::cli {
namespace {

// Each kind of failure is shown one way and gives one exit status.
TEST(ReportTest, EachKindHasItsPresentationAndExitStatus) {
  // Compared literally, so the captured console has to stamp its log lines with this very time.
  const std::string log = "2015/02/17 10:30:00 ";
  const std::string error = Framed(Label::kError, "m");
  // The message "m" has no line break, so the kinds shown with hint lines print just their first
  // line here. Rows expecting a bare "m" pin that the text is written as it stands, with no line
  // end added.
  struct Case {
    ErrorKind kind;
    std::string out, err;
    int exit_code;
  } cases[] = {
      {ErrorKind::kDatabase, "", log + "m\n", 1},
      {ErrorKind::kUnreachable, "", log + "m\n", 1},
      {ErrorKind::kTls, error + "\n", "", 1},
      {ErrorKind::kGaveUpWaiting, error + "\n", "", 1},
      {ErrorKind::kMissingDirectory, "", log + "m\n", 1},
      {ErrorKind::kFile, error + "\n", "", 1},
      {ErrorKind::kSettings, error + "\n", "", 1},
      {ErrorKind::kLock, error + "\n", "", 1},
      {ErrorKind::kUnsupportedType, "m\n", "", 1},
      {ErrorKind::kBadColumn, "", log + error + "\n", 1},
      {ErrorKind::kBadDownCount, "", log + error + "\n", 1},
      {ErrorKind::kMigrationFailed, "", log + error + "\n", 1},
      {ErrorKind::kRefused, "", error + "\n", 1},
      {ErrorKind::kRuntime, error + "\n", "", 1},
      {ErrorKind::kInterrupted, "", error + "\n", 130},
      {ErrorKind::kTerminated, "", error + "\n", 143},
      {ErrorKind::kHungUp, "", error + "\n", 129},
      {ErrorKind::kNoAction, error + "\n", "", 2},
      {ErrorKind::kUsage, "", error + "\n", 2},
      {ErrorKind::kFlags, "", "m", 2},
      {ErrorKind::kUnknownSubAction, "", "m", 2},
      {ErrorKind::kConfigFile, "", error + "\n", 2},
      {ErrorKind::kInput, "", error + "\n", 2},
      {ErrorKind::kNoPassword, error + "\n", "", 2},
      {ErrorKind::kPending, "", "", 3},
      {ErrorKind::kModified, "", "", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // A new console for each row keeps the output of earlier rows out of the comparison.
    testing::CapturedConsole console;
    EXPECT_EQ(ReportFailure(Status(c.kind, "m"), console.console()),
              c.exit_code);
    EXPECT_EQ(console.out(), c.out);
    EXPECT_EQ(console.err(), c.err);
    EXPECT_EQ(ExitCodeFor(c.kind), c.exit_code);
  }
  testing::CapturedConsole console;
  EXPECT_EQ(ReportFailure(Status::Ok(), console.console()), 0);
  // Joining the two streams checks in one go that both are empty.
  EXPECT_EQ(console.out() + console.err(), "");
}

}  // namespace
}  // namespace quillfen::cli
