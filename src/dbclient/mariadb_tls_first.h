// TLS before the login on MySQL/MariaDB, for the modes that require TLS.
//
// The client library turns TLS on when the server's greeting offers it; when
// the greeting does not, it refuses only if told to check the certificate's
// host name, and otherwise replies unencrypted: the reply carries the user
// name and the login method's answer, and a server may then ask for the
// password itself in clear text (mysql_clear_password), which the library
// sends. A server that offers no TLS may be a man in the middle.
//
// The library's first login method is made a client plugin of this file,
// which it runs once it has read the greeting and before it replies. The
// plugin refuses a greeting without TLS; otherwise it sends an empty reply,
// which the library encrypts first (setting up TLS and checking the
// certificate as asked), and the server, which knows no such method, asks
// for the user's own one: the library then runs that over TLS. One round
// trip more per connection.
#ifndef QUILLFEN_DBCLIENT_MARIADB_TLS_FIRST_H_
#define QUILLFEN_DBCLIENT_MARIADB_TLS_FIRST_H_

#include <mysql.h>

#include "common/status.h"
#include "dbclient/client_library.h"

namespace quillfen {

// Makes connection `db` (initialised, not yet connected) log in only over
// TLS as described above. The plugin is registered with the library on the
// first call of the process. A greeting without TLS then fails the connect
// with CR_SSL_CONNECTION_ERROR and says that nothing was sent. Fails (kTls)
// when it cannot be registered or chosen, with the library's words.
Status LogInOnlyOverTls(const MariaDbApi& my, MYSQL* db);

}  // namespace quillfen

#endif  // QUILLFEN_DBCLIENT_MARIADB_TLS_FIRST_H_
