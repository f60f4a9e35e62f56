#include <mysql.h>

#include <string>

#include "dbclient/client_error.h"
#include "dbclient/connection.h"

namespace quillfen {
namespace {

using dbclient::ClientError;

// "ERROR 1050 (42S01): Table 'x' already exists"
Status ServerError(MYSQL* db) {
  return ClientError("ERROR " + std::to_string(mysql_errno(db)) + " (" +
                     mysql_sqlstate(db) + "): " + mysql_error(db));
}

class MariaDbConnection : public Connection {
 public:
  explicit MariaDbConnection(MYSQL* db) : db_(db) {}
  ~MariaDbConnection() override { mysql_close(db_); }

  Status Execute(const std::string& sql) override {
    return Run(sql, [](MYSQL_RES*) {});
  }

  Result<std::optional<std::string>> QueryValue(
      const std::string& sql) override {
    std::optional<std::string> value;
    Status s = Run(sql, [&value](MYSQL_RES* res) {
      MYSQL_ROW row = mysql_fetch_row(res);
      if (row != nullptr && mysql_num_fields(res) > 0 && row[0] != nullptr) {
        value = std::string(row[0], mysql_fetch_lengths(res)[0]);
      }
    });
    if (!s.ok()) return s;
    return value;
  }

  Result<std::vector<std::string>> QueryColumn(
      const std::string& sql) override {
    std::vector<std::string> values;
    Status s = Run(sql, [&values](MYSQL_RES* res) {
      if (mysql_num_fields(res) == 0) return;
      while (MYSQL_ROW row = mysql_fetch_row(res)) {
        if (row[0] != nullptr) {
          values.emplace_back(row[0], mysql_fetch_lengths(res)[0]);
        }
      }
    });
    if (!s.ok()) return s;
    return values;
  }

  const CallOutcome& last_call() const override { return last_; }

 private:
  // Sends the whole text (several statements allowed) and walks every
  // result, so a failure in a later statement is reported too. `first_rows`
  // sees the first result set only.
  // Counts the statements that completed, for last_call().
  template <typename Rows>
  Status Run(const std::string& sql, Rows first_rows) {
    last_ = CallOutcome{};
    if (mysql_real_query(db_, sql.data(), sql.size()) != 0) {
      return Failed();
    }
    bool seen_rows = false;
    for (;;) {
      MYSQL_RES* res = mysql_store_result(db_);
      if (res != nullptr) {
        if (!seen_rows) first_rows(res);
        seen_rows = true;
        mysql_free_result(res);
      } else if (mysql_field_count(db_) != 0) {
        return Failed();
      }
      ++last_.statements_completed;
      int next = mysql_next_result(db_);
      if (next < 0) return Status::Ok();
      if (next > 0) return Failed();
    }
  }

  Status Failed() {
    last_.failure = FailureKind::kOther;
    return ServerError(db_);
  }

  MYSQL* db_;
  CallOutcome last_;
};

}  // namespace

Result<std::unique_ptr<Connection>> OpenMariaDb(const ConnectParams& p) {
  Result<unsigned> port = dbclient::ParsePort(p.port);
  if (!port.ok()) return port.status();
  MYSQL* db = mysql_init(nullptr);
  if (db == nullptr) {
    return Status::Runtime("out of memory opening a MySQL connection",
                           Report::kLog);
  }
  // TCP always: with the host "localhost" the client would otherwise take
  // the local socket and silently ignore the port.
  unsigned protocol = MYSQL_PROTOCOL_TCP;
  unsigned timeout = 10;
  mysql_options(db, MYSQL_OPT_PROTOCOL, &protocol);
  mysql_options(db, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  mysql_options(db, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  const char* host = p.host.empty() ? nullptr : p.host.c_str();
  const char* database = p.database.empty() ? nullptr : p.database.c_str();
  if (mysql_real_connect(db, host, p.user.c_str(), p.password.c_str(), database,
                         *port, nullptr, CLIENT_MULTI_STATEMENTS) == nullptr) {
    Status s = ClientError("ERROR " + std::to_string(mysql_errno(db)) + " (" +
                               mysql_sqlstate(db) + "): " + mysql_error(db),
                           p.password);
    mysql_close(db);
    return s;
  }
  return std::unique_ptr<Connection>(new MariaDbConnection(db));
}

}  // namespace quillfen
