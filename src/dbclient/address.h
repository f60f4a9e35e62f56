// Server addresses as the settings give them.
#ifndef QUILLFEN_DBCLIENT_ADDRESS_H_
#define QUILLFEN_DBCLIENT_ADDRESS_H_

#include <string>
#include <string_view>
#include <utility>

#include "common/status.h"

namespace quillfen {

// Splits "host:port" and "[v6-address]:port" into host and port; any other
// text (a plain host, a bare v6 address) is the host with an empty port.
std::pair<std::string, std::string> SplitHostPort(std::string_view host);

// Parses a port given as decimal text: "" gives 0 (the standard port), else
// a number from 1 to 65535. Fails (kDatabase) with "invalid
// port \"<text>\"".
Result<unsigned> ParsePort(const std::string& text);

}  // namespace quillfen

#endif  // QUILLFEN_DBCLIENT_ADDRESS_H_
