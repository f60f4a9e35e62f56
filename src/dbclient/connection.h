// A database connection of the project's own over the servers' client
// libraries. Knows nothing of migrations. The destructor closes it.
#ifndef QUILLFEN_DBCLIENT_CONNECTION_H_
#define QUILLFEN_DBCLIENT_CONNECTION_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/status.h"

namespace quillfen {

// Separate parameters, never spliced into a connection string.
struct ConnectParams {
  std::string host;
  std::string port;  // decimal text; empty means the server's standard port
  std::string user;
  std::string password;
  std::string database;  // for SQLite: the database file path
};

class Connection {
 public:
  virtual ~Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs a statement text (it may hold several statements separated by ";").
  // Every result is checked; the first failure is returned with the server's
  // message on one line (kRuntime, Report::kLog) and the statements after it
  // do not run. Statements before it stay applied, except on PostgreSQL,
  // which runs a text of several statements as one implicit transaction.
  virtual Status Execute(const std::string& sql) = 0;
  // Runs a query and returns the first column of the first row, or nullopt
  // when there is no row or the value is NULL.
  virtual Result<std::optional<std::string>> QueryValue(
      const std::string& sql) = 0;
  // Runs a query and returns the first column of every row (NULLs skipped).
  virtual Result<std::vector<std::string>> QueryColumn(
      const std::string& sql) = 0;

 protected:
  Connection() = default;
};

// Each connects at once; failures carry the client library's message and
// never the password.
Result<std::unique_ptr<Connection>> OpenPostgres(const ConnectParams& p);
Result<std::unique_ptr<Connection>> OpenMariaDb(const ConnectParams& p);
// Opens (creating if missing) the SQLite file `p.database`.
Result<std::unique_ptr<Connection>> OpenSqlite(const ConnectParams& p);

}  // namespace quillfen

#endif  // QUILLFEN_DBCLIENT_CONNECTION_H_
