#include "common/console.h"

namespace quillfen {
namespace {

constexpr char kEsc = '\x1b';

const char* ColourOf(Label label) {
  switch (label) {
    case Label::kError: return "31";
    case Label::kInfo: return "0;36";
    case Label::kDone: return "32";
    case Label::kSuccess: return "32";
    case Label::kRunning: return "33";
  }
  return "0";
}

const char* NameOf(Label label) {
  switch (label) {
    case Label::kError: return "ERROR";
    case Label::kInfo: return "INFO";
    case Label::kDone: return "DONE";
    case Label::kSuccess: return "SUCCESS";
    case Label::kRunning: return "RUNNING";
  }
  return "";
}

}  // namespace

std::string FrameOpen(Label label) {
  std::string s;
  s += kEsc;
  s += "[97m[";
  s += kEsc;
  s += "[";
  s += ColourOf(label);
  s += "m";
  s += NameOf(label);
  s += kEsc;
  s += "[97m] ";
  return s;
}

std::string_view FrameClose() { return "\x1b[0m"; }

std::string Framed(Label label, std::string_view message) {
  std::string s = FrameOpen(label);
  s += message;
  s += FrameClose();
  return s;
}

void Console::Print(std::string_view line) { out_ << line << '\n'; }

void Console::Write(std::string_view text) { out_ << text; }

void Console::Flush() { out_.flush(); }

void Console::PrintStatus(Label label, std::string_view message) {
  Print(Framed(label, message));
}

void Console::PrintStatusErr(Label label, std::string_view message) {
  Flush();
  err_ << Framed(label, message) << '\n';
  err_.flush();
}

void Console::Log(std::string_view text) {
  Flush();
  err_ << LogStamp(clock_.Now()) << ' ' << text << '\n';
  err_.flush();
}

void Console::WriteErr(std::string_view text) {
  Flush();
  err_ << text;
  err_.flush();
}

}  // namespace quillfen
