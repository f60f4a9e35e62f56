#include "common/console.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace quillfen {
namespace {

// 2015-02-17 10:30:00 UTC; tests run with TZ=UTC.
constexpr std::time_t kTime = 1424169000;

// Standard output and standard error into one stream, as with 2>&1.
TEST(ConsoleTest, OutputWaitsForAFlushButKeepsItsPlaceBeforeErrors) {
  std::ostringstream both;
  FixedClock clock(kTime);
  {
    Console console(both, both, clock);
    console.Write("a ");
    console.PrintStatus(Label::kInfo, "b");
    EXPECT_EQ(both.str(), "");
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

// However long a run goes without waiting for anything, what it prints is
// sent on in pieces, not held to the end.
TEST(ConsoleTest, GatheredOutputIsSentOnceItGrowsLarge) {
  std::ostringstream out, err;
  FixedClock clock(kTime);
  Console console(out, err, clock);
  const std::string line(99, 'x');
  std::size_t printed = 0;
  while (printed <= Console::kSendAt) {
    console.Print(line);
    printed += line.size() + 1;
  }
  EXPECT_GE(out.str().size(), Console::kSendAt);
  EXPECT_LE(out.str().size(), printed);
}

}  // namespace
}  // namespace quillfen
