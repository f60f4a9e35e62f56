// Passwords the database client libraries find on their own, outside the
// settings: the process must keep out of core dumps before connecting when
// one may be in play.
#ifndef QUILLFEN_CLI_CLIENT_PASSWORDS_H_
#define QUILLFEN_CLI_CLIENT_PASSWORDS_H_

#include "common/environment.h"

namespace quillfen::cli {

// True when the PostgreSQL client library may read a password for a
// connection by itself: PGPASSWORD is set, a password file is named
// (PGPASSFILE) or exists where the library looks by default (.pgpass in the
// home directory, HomeDirectory), or a connection service (PGSERVICE,
// whose file may hold a password) is named. `env` is the process's
// environment, which the library reads.
bool PostgresMayReadPassword(const Environment& env);

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_CLIENT_PASSWORDS_H_
