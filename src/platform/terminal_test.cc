/*
 * Checks secret-line reading from string streams, where nothing may be written to the output, and
 * from a pseudo-terminal on descriptor 0, where echo must go off and come back. The terminal case
 * has to pass std::cin itself, because ReadSecretLine compares the stream's address before it asks
 * isatty. A second thread types on the master side while the main thread blocks in the read.
 */
#include "platform/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

namespace quillfen {
namespace {

TEST(TerminalTest, PlainLinesFromAStream) {
  struct Case {
    const char* name;
    std::string input;
    std::string first;
  } cases[] = {
      {"line feed", "secret\nnext\n", "secret"},
      {"carriage return line feed", "secret\r\nnext", "secret"},
      {"empty line", "\nnext", ""},
      {"no final line end", "last", "last"},
      {"blanks kept", " a b \n", " a b "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.input);
    std::ostringstream out;
    Result<Secret> line = ReadSecretLine(in, out);
    ASSERT_TRUE(line.ok());
    EXPECT_EQ(line->view(), c.first);
    EXPECT_EQ(out.str(), "");
  }
}

TEST(TerminalTest, EndOfInputIsAUsageError) {
  std::istringstream in("only\n");
  // This read uses up the only line, so the next one meets end of input with nothing read; an
  // empty line would have succeeded.
  ASSERT_TRUE(ReadSecretLine(in).ok());
  Result<Secret> none = ReadSecretLine(in);
  EXPECT_EQ(none.status().kind(), ErrorKind::kNoPassword);
  EXPECT_FALSE(none.status().message().empty());
}

// Standard input that never ends (/dev/zero) must not be read on without
// limit: the longest line is taken, one byte more is refused.
TEST(TerminalTest, LineLongerThanTheLimitIsRefused) {
  // The reader tests for the line feed before the size, so a line of exactly 65536 bytes passes.
  std::istringstream longest(std::string(kMaxSecretLine, 'x') + "\nnext");
  Result<Secret> line = ReadSecretLine(longest);
  ASSERT_TRUE(line.ok());
  EXPECT_EQ(line->view().size(), kMaxSecretLine);

  // 65537 bytes and no line end: the first 65536 are stored and the next one brings the refusal.
  std::istringstream longer(std::string(kMaxSecretLine + 1, '\0'));
  Result<Secret> refused = ReadSecretLine(longer);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.status().kind(), ErrorKind::kNoPassword);
  EXPECT_EQ(refused.status().message(),
            "cannot read the password: its line is longer than 65536 bytes");
}

// Puts a pseudo-terminal on file descriptor 0 for the test's duration.
class PseudoTerminalOnStdin {
 public:
  PseudoTerminalOnStdin() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      return;
    }
    int slave = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave < 0) return;
    // This copy is what ok() reports and what the destructor puts back on descriptor 0.
    saved_stdin_ = ::dup(0);
    ::dup2(slave, 0);
    ::close(slave);
    // An end-of-file state left on std::cin by an earlier read would make the next get() fail at
    // once.
    std::cin.clear();
  }
  ~PseudoTerminalOnStdin() {
    if (saved_stdin_ >= 0) {
      ::dup2(saved_stdin_, 0);
      ::close(saved_stdin_);
    }
    if (master_ >= 0) ::close(master_);
    std::cin.clear();
  }
  PseudoTerminalOnStdin(const PseudoTerminalOnStdin&) = delete;
  PseudoTerminalOnStdin& operator=(const PseudoTerminalOnStdin&) = delete;

  bool ok() const { return saved_stdin_ >= 0; }
  int master() const { return master_; }
  static bool EchoOn() {
    termios t;
    return ::tcgetattr(0, &t) == 0 && (t.c_lflag & ECHO) != 0;
  }

 private:
  int master_ = -1;
  int saved_stdin_ = -1;
};

TEST(TerminalTest, TerminalReadHasNoEchoAndRestoresIt) {
  PseudoTerminalOnStdin pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal available";
  ASSERT_TRUE(PseudoTerminalOnStdin::EchoOn());

  // Typing starts once echo is off, as a user answers the prompt.
  std::thread typist([&pty] {
    // Waits about 5 seconds at most (500 times 10 ms). Input typed earlier would be echoed, and
    // TCSAFLUSH would discard it when echo goes off.
    for (int i = 0; i < 500 && PseudoTerminalOnStdin::EchoOn(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    [[maybe_unused]] ssize_t n = ::write(pty.master(), "pw 1\n", 5);
  });
  std::ostringstream out;
  Result<Secret> line = ReadSecretLine(std::cin, out);
  typist.join();

  ASSERT_TRUE(line.ok()) << line.status().message();
  EXPECT_EQ(line->view(), "pw 1");
  EXPECT_EQ(out.str(), "\n");
  EXPECT_TRUE(PseudoTerminalOnStdin::EchoOn());
  // Nothing of the typed line came back to the terminal's screen.
  ::fcntl(pty.master(), F_SETFL, O_NONBLOCK);
  char echoed[64];
  // With nothing echoed the non-blocking read fails with -1; an echo would give a positive count.
  EXPECT_LE(::read(pty.master(), echoed, sizeof echoed), 0);
}

}  // namespace
}  // namespace quillfen
