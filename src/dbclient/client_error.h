// How the client libraries' failures become Status values.
#ifndef QUILLFEN_DBCLIENT_CLIENT_ERROR_H_
#define QUILLFEN_DBCLIENT_CLIENT_ERROR_H_

#include <string>
#include <string_view>

#include "common/status.h"

namespace quillfen {

// A kDatabase Status holding `message` on one line
// (its lines trimmed and joined with a blank). When `password` is at least four
// characters long, every occurrence of it in the message is masked as "****":
// client libraries do not echo passwords, and this keeps it so even if one ever
// did. (Shorter passwords are left alone, as masking them would mangle the
// message.)
Status ClientError(std::string_view message, std::string_view password = {});

}  // namespace quillfen

#endif  // QUILLFEN_DBCLIENT_CLIENT_ERROR_H_
