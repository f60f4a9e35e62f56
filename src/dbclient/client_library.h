// The server client libraries, opened with dlopen on first use so that a run
// that never talks to a server (SQLite, -version, generate) does not pay for
// loading them and everything they pull in. The headers still give the
// types and constants; the functions come from one table per library.
#ifndef QUILLFEN_DBCLIENT_CLIENT_LIBRARY_H_
#define QUILLFEN_DBCLIENT_CLIENT_LIBRARY_H_

#include <libpq-fe.h>
#include <mysql.h>

#include "common/status.h"

// As mysql/client_plugin.h declares it; that header cannot be included on
// its own (it includes headers the development package does not ship).
extern "C" struct st_mysql_client_plugin* mysql_client_register_plugin(
    MYSQL* mysql, struct st_mysql_client_plugin* plugin);

namespace quillfen {

// The functions of each library the connections call, named as the library
// names them.
// clang-format off
#define QF_PQ_FUNCTIONS(X) \
  X(PQclear)               \
  X(PQconnectdbParams)     \
  X(PQconninfoFree)        \
  X(PQconninfoParse)       \
  X(PQerrorMessage)        \
  X(PQexec)                \
  X(PQfinish)              \
  X(PQfreemem)             \
  X(PQgetisnull)           \
  X(PQgetResult)           \
  X(PQgetvalue)            \
  X(PQnfields)             \
  X(PQntuples)             \
  X(PQpass)                \
  X(PQparameterStatus)     \
  X(PQresultErrorField)    \
  X(PQresultErrorMessage)  \
  X(PQresultStatus)        \
  X(PQsendQuery)           \
  X(PQsetNoticeProcessor)  \
  X(PQstatus)              \
  X(PQtransactionStatus)   \
  X(PQbackendPID)          \
  X(PQcancel)              \
  X(PQfreeCancel)          \
  X(PQgetCancel)

#define QF_MARIADB_FUNCTIONS(X)   \
  X(mysql_client_register_plugin) \
  X(mysql_close)                  \
  X(mysql_errno)                  \
  X(mysql_error)                  \
  X(mysql_fetch_lengths)          \
  X(mysql_fetch_row)              \
  X(mysql_field_count)            \
  X(mysql_free_result)            \
  X(mysql_get_ssl_cipher)         \
  X(mysql_init)                   \
  X(mysql_next_result)            \
  X(mysql_num_fields)             \
  X(mysql_options)                \
  X(mysql_real_connect)           \
  X(mysql_real_query)             \
  X(mysql_sqlstate)               \
  X(mysql_ssl_set)                \
  X(mysql_store_result)           \
  X(mysql_thread_id)
// clang-format on

#define QF_DECLARE_FUNCTION(name) decltype(&::name) name = nullptr;

struct PqApi {
  QF_PQ_FUNCTIONS(QF_DECLARE_FUNCTION)
};

struct MariaDbApi {
  QF_MARIADB_FUNCTIONS(QF_DECLARE_FUNCTION)
};

#undef QF_DECLARE_FUNCTION

// Open `library` (it stays loaded for the rest of the process) and resolve
// every function of the table. A library or function that cannot be found
// fails with "cannot load the PostgreSQL client library <library>:
// <dlerror>" (or "... the MariaDB client library ..."), kDatabase.
Result<PqApi> LoadPq(const char* library);
Result<MariaDbApi> LoadMariaDb(const char* library);

// The tables of the libraries DbFacts::client_library names, loaded on the
// first call;
// later calls give the same table (or the same failure).
Result<const PqApi*> Pq();
Result<const MariaDbApi*> MariaDb();

}  // namespace quillfen

#endif  // QUILLFEN_DBCLIENT_CLIENT_LIBRARY_H_
