/*
 * Splits and parses server addresses by scanning characters, without resolving anything. Text that
 * fits no host and port form comes back whole as the host; the port's range is checked separately,
 * by ParsePort.
 */
#include "dbclient/address.h"

#include <algorithm>

namespace quillfen {

std::pair<std::string, std::string> SplitHostPort(std::string_view host) {
  auto all_digits = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
      return c >= '0' && c <= '9';
    });
  };
  if (host.size() > 1 && host.front() == '[') {
    size_t close = host.find(']');
    if (close != std::string_view::npos) {
      std::string_view rest = host.substr(close + 1);
      if (rest.empty()) return {std::string(host.substr(1, close - 1)), ""};
      if (rest[0] == ':' && all_digits(rest.substr(1))) {
        return {std::string(host.substr(1, close - 1)),
                std::string(rest.substr(1))};
      }
    }
    return {std::string(host), ""};
  }
  size_t colon = host.find(':');
  // A second colon means a bare v6 address: "::1" stays whole.
  if (colon != std::string_view::npos &&
      host.find(':', colon + 1) == std::string_view::npos &&
      all_digits(host.substr(colon + 1))) {
    return {std::string(host.substr(0, colon)),
            std::string(host.substr(colon + 1))};
  }
  return {std::string(host), ""};
}

Result<unsigned> ParsePort(const std::string& text) {
  if (text.empty()) return 0u;
  unsigned value = 0;
  for (char c : text) {
    // Testing `value` before multiplying keeps it at most 655359, so a long run of digits cannot
    // overflow. The reset to zero makes the check below reject the text, as it does "0".
    if (c < '0' || c > '9' || value > 65535) {
      value = 0;
      break;
    }
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) {
    return Status(ErrorKind::kDatabase, "invalid port \"" + text + "\"");
  }
  return value;
}

}  // namespace quillfen
