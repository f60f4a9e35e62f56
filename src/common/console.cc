/*
 * Frames status lines and routes text to two streams. Text for standard output passes through
 * Send, which does not flush; the methods that write to the error stream flush standard output
 * first and the error stream afterwards. Diverted status lines and prompts join that second path,
 * while muting is checked in Print and Write alone.
 */
#include "common/console.h"

namespace quillfen {
namespace {

constexpr char kEsc = '\x1b';

const char* ColourOf(Label label) {
  switch (label) {
    case Label::kError:
      return "31";
    case Label::kInfo:
      return "0;36";
    case Label::kDone:
      return "32";
    case Label::kSuccess:
      return "32";
    case Label::kRunning:
      return "33";
  }
  // With no default case, compilers can warn when a new label lacks a colour; only a value outside
  // the enum gets here.
  return "0";
}

const char* NameOf(Label label) {
  switch (label) {
    case Label::kError:
      return "ERROR";
    case Label::kInfo:
      return "INFO";
    case Label::kDone:
      return "DONE";
    case Label::kSuccess:
      return "SUCCESS";
    case Label::kRunning:
      return "RUNNING";
  }
  return "";
}

// Appends FrameOpen(label, colour) to `to`.
void AppendFrameOpen(std::string& to, Label label, bool colour) {
  if (!colour) {
    to += '[';
    to += NameOf(label);
    to += "] ";
    return;
  }
  // Code 97 is set again after the label, so the brackets and the message share it and only the
  // label has its own colour.
  to += kEsc;
  to += "[97m[";
  to += kEsc;
  to += "[";
  to += ColourOf(label);
  to += "m";
  to += NameOf(label);
  to += kEsc;
  to += "[97m] ";
}

void AppendFramed(std::string& to, Label label, std::string_view message,
                  bool colour) {
  AppendFrameOpen(to, label, colour);
  to += message;
  to += FrameClose(colour);
}

}  // namespace

std::string FrameOpen(Label label, bool colour) {
  std::string s;
  AppendFrameOpen(s, label, colour);
  return s;
}

// Both results are string literals, so the returned view stays valid.
std::string_view FrameClose(bool colour) { return colour ? "\x1b[0m" : ""; }

std::string Framed(Label label, std::string_view message, bool colour) {
  std::string s;
  AppendFramed(s, label, message, colour);
  return s;
}

void Console::Send(std::string_view text) {
  // An unformatted write takes its length from the view, which need not end in a null, and ignores
  // any width set on the stream.
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void Console::Print(std::string_view line) {
  if (plain_muted_) return;
  Send(line);
  out_.put('\n');
}

void Console::Write(std::string_view text) {
  if (plain_muted_) return;
  Send(text);
}

void Console::Flush() { out_.flush(); }

void Console::PrintStatus(Label label, std::string_view message) {
  // A diverted line is framed anew there, with the error stream's colour setting.
  if (Diverted(label)) return PrintStatusErr(label, message);
  std::string line;
  AppendFramed(line, label, message, colours_.out);
  line += '\n';
  Send(line);
}

void Console::WriteStatus(Label label, std::string_view message) {
  if (Diverted(label)) return WriteErr(Framed(label, message, colours_.err));
  Send(Framed(label, message, colours_.out));
}

void Console::PrintStatusUnclosed(Label label, std::string_view message) {
  // Once diverted, the line does get its closing reset, because PrintStatusErr writes a whole
  // frame.
  if (Diverted(label)) return PrintStatusErr(label, message);
  std::string line = FrameOpen(label, colours_.out);
  line += message;
  line += '\n';
  Send(line);
}

void Console::PrintStatusErr(Label label, std::string_view message) {
  Flush();
  err_ << Framed(label, message, colours_.err) << '\n';
  err_.flush();
}

void Console::Log(std::string_view text) {
  Flush();
  err_ << LogStamp(clock_.Now()) << ' ' << text << '\n';
  err_.flush();
}

void Console::WritePrompt(std::string_view text) {
  if (output_reserved_) return WriteErr(text);
  // Send rather than Write, so that a muted console still shows the prompt.
  Send(text);
  Flush();
}

void Console::LogStatus(Label label, std::string_view message) {
  Log(Framed(label, message, colours_.err));
}

void Console::WriteErr(std::string_view text) {
  Flush();
  err_ << text;
  err_.flush();
}

}  // namespace quillfen
