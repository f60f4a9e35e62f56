#include "dbclient/client_error.h"

#include <cctype>

namespace quillfen {

namespace {

// Lines of a multi-line client message joined with one blank, each without
// its surrounding white space, so the message fits one log line.
std::string OneLine(std::string_view message) {
  std::string text;
  size_t start = 0;
  while (start <= message.size()) {
    size_t end = message.find('\n', start);
    if (end == std::string_view::npos) end = message.size();
    std::string_view line = message.substr(start, end - start);
    while (!line.empty() &&
           std::isspace(static_cast<unsigned char>(line.front())))
      line.remove_prefix(1);
    while (!line.empty() &&
           std::isspace(static_cast<unsigned char>(line.back())))
      line.remove_suffix(1);
    if (!line.empty()) {
      if (!text.empty()) text += ' ';
      text += line;
    }
    start = end + 1;
  }
  return text;
}

}  // namespace

Status ClientError(std::string_view message, std::string_view password) {
  std::string text = OneLine(message);
  if (password.size() >= 4) {
    for (size_t at = text.find(password); at != std::string::npos;
         at = text.find(password, at + 4)) {
      text.replace(at, password.size(), "****");
    }
  }
  if (text.empty()) text = "unknown database client error";
  return Status(ErrorKind::kDatabase, std::move(text));
}

}  // namespace quillfen
