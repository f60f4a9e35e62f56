#include <errmsg.h>

#include <string>

#include "dbclient/address.h"
#include "dbclient/client_error.h"
#include "dbclient/client_library.h"
#include "dbclient/connection.h"

namespace quillfen {
namespace {

// The server's "Connection was killed" (ER_CONNECTION_KILLED): the session
// ended while its statement ran.
constexpr unsigned kConnectionKilled = 1927;

// "ERROR 1050 (42S01): Table 'x' already exists"
Status ServerError(const MariaDbApi& my, MYSQL* db) {
  return ClientError("ERROR " + std::to_string(my.mysql_errno(db)) + " (" +
                     my.mysql_sqlstate(db) + "): " + my.mysql_error(db));
}

class MariaDbConnection : public Connection {
 public:
  MariaDbConnection(const MariaDbApi& my, MYSQL* db) : my_(my), db_(db) {}
  ~MariaDbConnection() override { my_.mysql_close(db_); }

  CallOutcome Execute(const std::string& sql) override {
    CallOutcome outcome;
    outcome.status = Run(
        sql, [](MYSQL_RES*) {}, &outcome);
    return outcome;
  }

  // The server runs the statements of one text in order and stops at the
  // first failure; without a BEGIN in the text each commits on its own.
  CallOutcome ExecuteBatch(const std::string& sql) override {
    CallOutcome outcome = Execute(sql);
    outcome.statements_run = outcome.statements_completed;
    return outcome;
  }

  Result<std::optional<std::string>> QueryValue(
      const std::string& sql) override {
    std::optional<std::string> value;
    CallOutcome outcome;
    Status s = Run(
        sql,
        [this, &value](MYSQL_RES* res) {
          MYSQL_ROW row = my_.mysql_fetch_row(res);
          if (row != nullptr && my_.mysql_num_fields(res) > 0 &&
              row[0] != nullptr) {
            value = std::string(row[0], my_.mysql_fetch_lengths(res)[0]);
          }
        },
        &outcome);
    if (!s.ok()) return s;
    return value;
  }

  Result<std::vector<std::string>> QueryColumn(
      const std::string& sql) override {
    std::vector<std::string> values;
    CallOutcome outcome;
    Status s = Run(
        sql,
        [this, &values](MYSQL_RES* res) {
          if (my_.mysql_num_fields(res) == 0) return;
          while (MYSQL_ROW row = my_.mysql_fetch_row(res)) {
            if (row[0] != nullptr) {
              values.emplace_back(row[0], my_.mysql_fetch_lengths(res)[0]);
            }
          }
        },
        &outcome);
    if (!s.ok()) return s;
    return values;
  }

 private:
  // Sends the whole text (several statements allowed) and walks every
  // result, so a failure in a later statement is reported too. `first_rows`
  // sees the first result set only. Counts the statements that completed
  // and classifies a failure into *outcome.
  template <typename Rows>
  Status Run(const std::string& sql, Rows first_rows, CallOutcome* outcome) {
    if (my_.mysql_real_query(db_, sql.data(), sql.size()) != 0) {
      return Failed(outcome);
    }
    bool seen_rows = false;
    for (;;) {
      MYSQL_RES* res = my_.mysql_store_result(db_);
      if (res != nullptr) {
        if (!seen_rows) first_rows(res);
        seen_rows = true;
        my_.mysql_free_result(res);
      } else if (my_.mysql_field_count(db_) != 0) {
        return Failed(outcome);
      }
      ++outcome->statements_completed;
      int next = my_.mysql_next_result(db_);
      if (next < 0) return Status::Ok();
      if (next > 0) return Failed(outcome);
    }
  }

  Status Failed(CallOutcome* outcome) {
    const unsigned code = my_.mysql_errno(db_);
    outcome->failure = code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST ||
                               code == kConnectionKilled
                           ? FailureKind::kConnectionLost
                           : FailureKind::kOther;
    return ServerError(my_, db_);
  }

  const MariaDbApi& my_;
  MYSQL* db_;
};

}  // namespace

Result<std::unique_ptr<Connection>> OpenMariaDb(const ConnectParams& p) {
  Result<unsigned> port = ParsePort(p.port);
  if (!port.ok()) return port.status();
  Result<const MariaDbApi*> loaded = MariaDb();
  if (!loaded.ok()) return loaded.status();
  const MariaDbApi& my = **loaded;
  MYSQL* db = my.mysql_init(nullptr);
  if (db == nullptr) {
    return Status(ErrorKind::kDatabase,
                  "out of memory opening a MySQL connection");
  }
  // TCP always: with the host "localhost" the client would otherwise take
  // the local socket and silently ignore the port.
  unsigned protocol = MYSQL_PROTOCOL_TCP;
  unsigned timeout = 10;
  my.mysql_options(db, MYSQL_OPT_PROTOCOL, &protocol);
  my.mysql_options(db, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  my.mysql_options(db, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  const char* host = p.host.empty() ? nullptr : p.host.c_str();
  const char* database = p.database.empty() ? nullptr : p.database.c_str();
  if (my.mysql_real_connect(db, host, p.user.c_str(), p.password.c_str(),
                            database, *port, nullptr,
                            CLIENT_MULTI_STATEMENTS) == nullptr) {
    Status s =
        ClientError("ERROR " + std::to_string(my.mysql_errno(db)) + " (" +
                        my.mysql_sqlstate(db) + "): " + my.mysql_error(db),
                    p.password);
    my.mysql_close(db);
    return s;
  }
  return std::unique_ptr<Connection>(new MariaDbConnection(my, db));
}

}  // namespace quillfen
