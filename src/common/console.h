// Status lines, print lines and log lines, written to injected streams.
//
// Standard output is flushed when Flush() is called, before something goes
// to the error stream (so that the two keep their order when they share a
// file) and when the console goes away. Callers flush before anything that
// may wait -- a connection, a statement, a lock, a read of standard input --
// so that what is on screen, or in a file being followed, says what is
// being waited for.
//
// A status line is ESC "[97m[" ESC "[<colour>m" LABEL ESC "[97m] " message
// ESC "[0m" where its stream has colour, and "[LABEL] message" (the same
// text without the escape sequences) where it has none; each stream's
// colour is decided once, when the console is made. A log line goes to the
// error stream and starts with the local date and time
// ("YYYY/MM/DD hh:mm:ss ").
#ifndef QUILLFEN_COMMON_CONSOLE_H_
#define QUILLFEN_COMMON_CONSOLE_H_

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "common/clock.h"

namespace quillfen {

enum class Label { kError, kInfo, kDone, kSuccess, kRunning };

// Whether the status lines of each stream carry their colour.
struct Colours {
  bool out = true;
  bool err = true;
};

// ESC "[97m[" ESC "[<colour>m" LABEL ESC "[97m] ": the opening of a frame;
// without colour "[LABEL] ".
std::string FrameOpen(Label label, bool colour = true);
// The closing reset ESC "[0m"; without colour "".
std::string_view FrameClose(bool colour = true);
// A whole status line without line end: FrameOpen + message + FrameClose.
std::string Framed(Label label, std::string_view message, bool colour = true);

class Console {
 public:
  Console(std::ostream& out, std::ostream& err, const Clock& clock,
          Colours colours = {})
      : out_(out), err_(err), clock_(clock), colours_(colours) {}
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
  // A status line without its closing reset, and a line end, on standard
  // output (the one line "create conf" has always written so).
  void PrintStatusUnclosed(Label label, std::string_view message);
  // A status line and a line end on standard error (no date).
  void PrintStatusErr(Label label, std::string_view message);
  // A log line: date, time, blank, text, line end on standard error.
  void Log(std::string_view text);
  // A log line whose text is a status line.
  void LogStatus(Label label, std::string_view message);
  // Text as it stands on standard error.
  void WriteErr(std::string_view text);
  // A request for input, sent at once: on standard output, or on standard
  // error once output is reserved (ReserveOutputForData).
  void WritePrompt(std::string_view text);
  // Where the answer to a prompt is echoed: the prompt's stream.
  std::ostream& prompt_stream() { return output_reserved_ ? err_ : out(); }
  // Flushes the output stream.
  void Flush();

  // From now on standard output carries only what Print, Write and out()
  // put there (a document for tools to read): the status lines meant for
  // it and the prompts go to standard error instead, except [ERROR]
  // lines, which stay where they go.
  void ReserveOutputForData() { output_reserved_ = true; }

  // While muted, Print and Write drop what they are given: a quiet run
  // leaves out the statement lines of its migrations so, while status
  // lines, prompts, log lines and standard error still show.
  void MutePlainLines(bool muted) { plain_muted_ = muted; }

  // The output stream itself.
  std::ostream& out() { return out_; }
  std::ostream& err() { return err_; }
  const Clock& clock() const { return clock_; }
  const Colours& colours() const { return colours_; }

 private:
  void Send(std::string_view text);
  // True when a status line meant for standard output goes to standard
  // error (ReserveOutputForData).
  bool Diverted(Label label) const {
    return output_reserved_ && label != Label::kError;
  }

  std::ostream& out_;
  std::ostream& err_;
  const Clock& clock_;
  const Colours colours_;
  bool output_reserved_ = false;
  bool plain_muted_ = false;
};

}  // namespace quillfen

#endif  // QUILLFEN_COMMON_CONSOLE_H_
