// PostgreSQL connection URIs, read by the client library's own parser so
// that every URI it accepts means here what it means to it.
#ifndef QUILLFEN_DBCLIENT_POSTGRES_URI_H_
#define QUILLFEN_DBCLIENT_POSTGRES_URI_H_

#include <string>
#include <vector>

#include "common/postgres_option.h"
#include "common/status.h"

namespace quillfen {

// The connection options that `uri` gives, as libpq's PQconninfoParse
// reads it: one per keyword the URI sets (in its authority, its path or its
// query; "host", "port", "dbname", "password", ...), in libpq's order, the
// values percent-decoded; host and port lists stay as libpq keeps them
// ("h1,h2", "5432,"). Nothing is taken from the environment or a service
// file. Preconditions: `uri` starts with "postgres://" or "postgresql://"
// (in lower case; anything else would be read as a keyword=value string).
// Fails (kUsage) with libpq's account of the problem, less every part of it
// that quotes the URI (which may hold a password); fails (kDatabase) when
// the client library cannot be loaded.
Result<std::vector<PostgresOption>> ParsePostgresUri(const std::string& uri);

}  // namespace quillfen

#endif  // QUILLFEN_DBCLIENT_POSTGRES_URI_H_
