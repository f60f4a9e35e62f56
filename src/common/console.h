// Status lines, print lines and log lines, written to injected streams.
//
// What goes to standard output is gathered here and handed to the stream in
// one piece when Flush() is called, when something goes to the error stream
// (so that the two keep their order when they share a file), when out() is
// asked for, when kSendAt bytes have gathered and when the console goes
// away. Callers flush before anything that may wait -- a connection, a
// statement, a lock, a read of standard input -- so what is on screen says
// what is being waited for.
//
// A status line is ESC "[97m[" ESC "[<colour>m" LABEL ESC "[97m] " message
// ESC "[0m". A log line goes to the error stream and starts with the local
// date and time ("YYYY/MM/DD hh:mm:ss ").
#ifndef QUILLFEN_COMMON_CONSOLE_H_
#define QUILLFEN_COMMON_CONSOLE_H_

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "common/clock.h"

namespace quillfen {

enum class Label { kError, kInfo, kDone, kSuccess, kRunning };

// ESC "[97m[" ESC "[<colour>m" LABEL ESC "[97m] ": the opening of a frame.
std::string FrameOpen(Label label);
// The closing reset ESC "[0m".
std::string_view FrameClose();
// A whole status line without line end: FrameOpen + message + FrameClose.
std::string Framed(Label label, std::string_view message);

class Console {
 public:
  // Gathered output beyond this is sent without waiting for a Flush().
  static constexpr std::size_t kSendAt = 32 * 1024;

  Console(std::ostream& out, std::ostream& err, const Clock& clock)
      : out_(out), err_(err), clock_(clock) {}
  ~Console() { Flush(); }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Text and a line end on standard output.
  void Print(std::string_view line);
  // Text as it stands on standard output (no line end).
  void Write(std::string_view text);
  // A status line and a line end on standard output.
  void PrintStatus(Label label, std::string_view message);
  // A status line without line end on standard output.
  void WriteStatus(Label label, std::string_view message);
  // A status line and a line end on standard error (no date).
  void PrintStatusErr(Label label, std::string_view message);
  // A log line: date, time, blank, text, line end on standard error.
  void Log(std::string_view text);
  // Text as it stands on standard error.
  void WriteErr(std::string_view text);
  // Hands what was gathered to the output stream and flushes it.
  void Flush();

  // The output stream itself, with everything gathered so far sent first.
  std::ostream& out() {
    Flush();
    return out_;
  }
  std::ostream& err() { return err_; }
  const Clock& clock() const { return clock_; }

 private:
  // Sends what was gathered once it reaches kSendAt bytes.
  void SendWhenFull() {
    if (unsent_.size() >= kSendAt) Flush();
  }

  std::ostream& out_;
  std::ostream& err_;
  const Clock& clock_;
  std::string unsent_;  // standard output not yet handed to out_
};

}  // namespace quillfen

#endif  // QUILLFEN_COMMON_CONSOLE_H_
