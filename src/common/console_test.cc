#include "common/console.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace quillfen {
namespace {

// 2015-02-17 10:30:00 UTC; tests run with TZ=UTC.
constexpr std::time_t kTime = 1424169000;

// Standard output and standard error into one stream, as with 2>&1.
TEST(ConsoleTest, OutputKeepsItsPlaceBeforeErrors) {
  std::ostringstream both;
  FixedClock clock(kTime);
  {
    Console console(both, both, clock);
    console.Write("a ");
    console.PrintStatus(Label::kInfo, "b");
    console.Flush();
    EXPECT_EQ(both.str(), "a " + Framed(Label::kInfo, "b") + "\n");

    console.Print("c");
    console.Log("d");
    console.Print("e");
    console.WriteErr("f");
    EXPECT_EQ(both.str(), "a " + Framed(Label::kInfo, "b") + "\nc\n" +
                              LogStamp(kTime) + " d\ne\nf");
    console.Print("g");
    console.out() << "h";  // whoever writes to the stream comes after
    console.WriteStatus(Label::kRunning, "i");
  }
  EXPECT_EQ(both.str().substr(both.str().size() - 3 -
                              Framed(Label::kRunning, "i").size()),
            "g\nh" + Framed(Label::kRunning, "i"));
}

// Each stream has its own colour; without it every kind of status line is
// "[LABEL] message", the escape sequences left out and nothing else changed.
TEST(ConsoleTest, ColourIsAPropertyOfEachStream) {
  struct Case {
    const char* name;
    Colours colours;
    std::string out, err;
  } cases[] = {
      {"both",
       {true, true},
       Framed(Label::kInfo, "a") + "\n" + Framed(Label::kRunning, "b") + " - " +
           FrameOpen(Label::kSuccess) + "c\n",
       Framed(Label::kError, "d") + "\n" + LogStamp(kTime) + " " +
           Framed(Label::kError, "e") + "\n"},
      {"neither",
       {false, false},
       "[INFO] a\n[RUNNING] b - [SUCCESS] c\n",
       "[ERROR] d\n" + LogStamp(kTime) + " [ERROR] e\n"},
      {"standard output only",
       {true, false},
       Framed(Label::kInfo, "a") + "\n" + Framed(Label::kRunning, "b") + " - " +
           FrameOpen(Label::kSuccess) + "c\n",
       "[ERROR] d\n" + LogStamp(kTime) + " [ERROR] e\n"},
      {"standard error only",
       {false, true},
       "[INFO] a\n[RUNNING] b - [SUCCESS] c\n",
       Framed(Label::kError, "d") + "\n" + LogStamp(kTime) + " " +
           Framed(Label::kError, "e") + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out, err;
    FixedClock clock(kTime);
    {
      Console console(out, err, clock, c.colours);
      console.PrintStatus(Label::kInfo, "a");
      console.WriteStatus(Label::kRunning, "b");
      console.Write(" - ");
      console.PrintStatusUnclosed(Label::kSuccess, "c");
      console.PrintStatusErr(Label::kError, "d");
      console.LogStatus(Label::kError, "e");
    }
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(err.str(), c.err);
  }
  EXPECT_EQ(Framed(Label::kDone, "x", false), "[DONE] x");
  EXPECT_EQ(FrameClose(false), "");
}

// Once standard output is kept for a document, status lines go to standard
// error in its colour; [ERROR] lines and plain text stay where they go.
TEST(ConsoleTest, ReservedOutputCarriesOnlyData) {
  std::ostringstream out, err;
  FixedClock clock(kTime);
  {
    Console console(out, err, clock, Colours{true, false});
    console.ReserveOutputForData();
    console.PrintStatus(Label::kInfo, "a");
    console.WriteStatus(Label::kRunning, "b");
    console.Print("{}");
    console.PrintStatus(Label::kError, "c");
  }
  EXPECT_EQ(out.str(), "{}\n" + Framed(Label::kError, "c") + "\n");
  EXPECT_EQ(err.str(), "[INFO] a\n[RUNNING] b");
}

// A quiet run mutes its migrations' plain lines; everything that says
// what is going on or what went wrong still shows.
TEST(ConsoleTest, MutedPlainLinesLeaveTheRestAlone) {
  std::ostringstream out, err;
  FixedClock clock(kTime);
  {
    Console console(out, err, clock, Colours{false, false});
    console.MutePlainLines(true);
    console.Write("SQLite3---");
    console.Print("CREATE TABLE t (a INT)");
    console.PrintStatus(Label::kInfo, "waiting");
    console.WritePrompt("Enter DB Password : ");
    console.Log("not able to add version");
    console.MutePlainLines(false);
    console.Print("after");
  }
  EXPECT_EQ(out.str(), "[INFO] waiting\nEnter DB Password : after\n");
  EXPECT_EQ(err.str(), LogStamp(kTime) + " not able to add version\n");
}

}  // namespace
}  // namespace quillfen
