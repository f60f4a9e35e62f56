// A URI split into its parts as RFC 3986 has them, by liburiparser.
#ifndef QUILLFEN_CLI_RFC_URI_H_
#define QUILLFEN_CLI_RFC_URI_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/secret.h"
#include "common/status.h"

namespace quillfen::cli {

// Every part percent-decoded, except the port.
struct RfcUri {
  // The user information, split at its first ":" before decoding (so an
  // escaped "%3A" stays in the password).
  std::string user;
  Secret password;
  std::string host;                 // an IPv6 address without brackets
  std::optional<std::string> port;  // as written, when a ":" follows the host
  std::vector<std::string> path;    // the segments after the authority
  // The query's key=value pairs in order ("+" stays "+"); a key without
  // "=" has the empty value.
  std::vector<std::pair<std::string, std::string>> query;
  bool has_fragment = false;
};

// Parses `text`. Fails (kUsage) with "it is not a valid URL" for text that
// RFC 3986 does not allow (a bad percent-escape included), and with "it
// holds an escaped NUL byte (%00)" for a part that would decode to one;
// neither quotes the text.
Result<RfcUri> ParseRfcUri(const std::string& text);

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_RFC_URI_H_
