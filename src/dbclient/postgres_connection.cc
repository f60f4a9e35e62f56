#include <libpq-fe.h>

#include <string>
#include <string_view>

#include "dbclient/client_error.h"
#include "dbclient/connection.h"

namespace quillfen {
namespace {

using dbclient::ClientError;

// The primary message of a failed result, with its severity:
// "ERROR: relation \"x\" does not exist".
std::string ResultMessage(const PGresult* res, PGconn* conn) {
  const char* severity = PQresultErrorField(res, PG_DIAG_SEVERITY);
  const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
  if (primary == nullptr) {
    // No server message (lost connection, client-side failure).
    return res != nullptr && *PQresultErrorMessage(res) != '\0'
               ? PQresultErrorMessage(res)
               : PQerrorMessage(conn);
  }
  std::string text = severity != nullptr ? severity : "ERROR";
  text += ": ";
  text += primary;
  return text;
}

void IgnoreNotice(void*, const char*) {}

// SQLSTATE 25001, active_sql_transaction: "... cannot run inside a
// transaction block".
constexpr char kActiveSqlTransaction[] = "25001";

FailureKind KindOf(const PGresult* res) {
  const char* state =
      res != nullptr ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  if (state != nullptr && std::string_view(state) == kActiveSqlTransaction) {
    return FailureKind::kRefusesTransaction;
  }
  return FailureKind::kOther;
}

class PostgresConnection : public Connection {
 public:
  explicit PostgresConnection(PGconn* conn) : conn_(conn) {}
  ~PostgresConnection() override { PQfinish(conn_); }

  Status Execute(const std::string& sql) override {
    // The simple query protocol runs every statement of the text and stops
    // at the first failing one.
    PGresult* res = PQexec(conn_, sql.c_str());
    Status s = Check(res);
    PQclear(res);
    return s;
  }

  Status ExecuteBatch(const std::string& sql) override {
    last_ = CallOutcome{};
    if (PQsendQuery(conn_, sql.c_str()) == 0) {
      last_.failure = FailureKind::kOther;
      return ClientError(ResultMessage(nullptr, conn_));
    }
    // One result per statement up to the failing one; every result is read
    // so that the connection is ready for the next call.
    Status first_failure;
    while (PGresult* res = PQgetResult(conn_)) {
      if (first_failure.ok()) {
        Status s = Outcome(res);
        if (s.ok()) {
          ++last_.statements_run;
        } else {
          first_failure = std::move(s);
        }
      }
      PQclear(res);
    }
    if (!first_failure.ok() && PQtransactionStatus(conn_) != PQTRANS_IDLE) {
      PQclear(PQexec(conn_, "ROLLBACK"));
    }
    return first_failure;
  }

  Result<std::optional<std::string>> QueryValue(
      const std::string& sql) override {
    PGresult* res = PQexec(conn_, sql.c_str());
    Status s = Check(res);
    std::optional<std::string> value;
    if (s.ok() && PQntuples(res) > 0 && PQnfields(res) > 0 &&
        !PQgetisnull(res, 0, 0)) {
      value = PQgetvalue(res, 0, 0);
    }
    PQclear(res);
    if (!s.ok()) return s;
    return value;
  }

  Result<std::vector<std::string>> QueryColumn(
      const std::string& sql) override {
    PGresult* res = PQexec(conn_, sql.c_str());
    Status s = Check(res);
    std::vector<std::string> values;
    if (s.ok() && PQnfields(res) > 0) {
      for (int row = 0; row < PQntuples(res); ++row) {
        if (!PQgetisnull(res, row, 0))
          values.push_back(PQgetvalue(res, row, 0));
      }
    }
    PQclear(res);
    if (!s.ok()) return s;
    return values;
  }

  const CallOutcome& last_call() const override { return last_; }

 private:
  Status Check(PGresult* res) {
    last_ = CallOutcome{};
    return Outcome(res);
  }

  // The status of one result; a failure is classified into last_.
  Status Outcome(PGresult* res) {
    ExecStatusType st =
        res == nullptr ? PGRES_FATAL_ERROR : PQresultStatus(res);
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK ||
        st == PGRES_EMPTY_QUERY) {
      return Status::Ok();
    }
    last_.failure = KindOf(res);
    return ClientError(ResultMessage(res, conn_));
  }

  PGconn* conn_;
  CallOutcome last_;
};

}  // namespace

Result<std::unique_ptr<Connection>> OpenPostgres(const ConnectParams& p) {
  // Empty values count as not given, so libpq falls back to its defaults.
  // expand_dbname stays 0: the database name is a name, never parsed as a
  // connection string.
  const char* keywords[] = {"host",
                            "port",
                            "user",
                            "password",
                            "dbname",
                            "sslmode",
                            "connect_timeout",
                            "application_name",
                            nullptr};
  const char* values[] = {p.host.c_str(),
                          p.port.c_str(),
                          p.user.c_str(),
                          p.password.c_str(),
                          p.database.c_str(),
                          "prefer",
                          "10",
                          "quillfen",
                          nullptr};
  PGconn* conn = PQconnectdbParams(keywords, values, 0);
  if (conn == nullptr) {
    return Status::Runtime("out of memory opening a PostgreSQL connection",
                           Report::kLog);
  }
  if (PQstatus(conn) != CONNECTION_OK) {
    Status s = ClientError(PQerrorMessage(conn), p.password);
    PQfinish(conn);
    return s;
  }
  PQsetNoticeProcessor(conn, IgnoreNotice, nullptr);
  return std::unique_ptr<Connection>(new PostgresConnection(conn));
}

}  // namespace quillfen
