#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "common/secret.h"
#include "platform/terminal.h"

namespace quillfen {
namespace {

// Switches echo off on standard input for its lifetime.
class EchoOff {
 public:
  EchoOff() {
    if (::tcgetattr(STDIN_FILENO, &saved_) != 0) {
      error_ = errno;
      return;
    }
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ICANON;
    // TCSAFLUSH also discards input that was typed but not yet read, so the secret has to be typed
    // after this call.
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
      error_ = errno;
      return;
    }
    active_ = true;
  }
  ~EchoOff() {
    if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  int error() const { return error_; }

 private:
  termios saved_{};
  // True only once the switch succeeded, so the destructor never applies settings that were not
  // read.
  bool active_ = false;
  int error_ = 0;
};

Result<Secret> ReadPlainLine(std::istream& in) {
  std::string line;
  // Room for the longest line at once: growing would leave copies of the
  // secret behind in freed memory.
  line.reserve(kMaxSecretLine + 1);
  bool ended = false;  // by a line feed
  for (int c = in.get(); c != std::istream::traits_type::eof(); c = in.get()) {
    if (c == '\n') {
      ended = true;
      break;
    }
    if (line.size() == kMaxSecretLine) {
      // Standard input may never end (/dev/zero): refuse instead of reading on.
      WipeSecret(line);
      return Status(ErrorKind::kNoPassword,
                    "cannot read the password: its line is longer than " +
                        std::to_string(kMaxSecretLine) + " bytes");
    }
    line.push_back(static_cast<char>(c));
  }
  if (line.empty() && !ended) {
    return Status(ErrorKind::kNoPassword,
                  "cannot read the password: end of input");
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return Secret(std::move(line));
}

// Echo is back on when this returns; the line end stands in for the Enter
// the terminal did not show.
Result<Secret> ReadWithoutEcho(std::istream& in, std::ostream& out) {
  EchoOff echo_off;
  if (echo_off.error() != 0) {
    return Status::Runtime(
        "cannot switch terminal echo off: " +
        std::error_code(echo_off.error(), std::generic_category()).message());
  }
  Result<Secret> line = ReadPlainLine(in);
  out << '\n' << std::flush;
  return line;
}

}  // namespace

Result<Secret> ReadSecretLine(std::istream& in, std::ostream& out) {
  if (&in == &std::cin && ::isatty(STDIN_FILENO) == 1) {
    return ReadWithoutEcho(in, out);
  }
  return ReadPlainLine(in);
}

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

}  // namespace quillfen
