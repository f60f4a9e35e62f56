#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/secret.h"
#include "dbclient/client_error.h"
#include "dbclient/client_library.h"
#include "dbclient/connection.h"

namespace quillfen {
namespace {

// The primary message of a failed result, with its severity:
// "ERROR: relation \"x\" does not exist".
std::string ResultMessage(const PqApi& pq, const PGresult* res, PGconn* conn) {
  const char* severity = pq.PQresultErrorField(res, PG_DIAG_SEVERITY);
  const char* primary = pq.PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
  if (primary == nullptr) {
    // No server message (lost connection, client-side failure).
    return res != nullptr && *pq.PQresultErrorMessage(res) != '\0'
               ? pq.PQresultErrorMessage(res)
               : pq.PQerrorMessage(conn);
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
// SQLSTATE 42P01, undefined_table.
constexpr char kUndefinedTable[] = "42P01";
// SQLSTATE 55P03, lock_not_available: lock_timeout ran out.
constexpr char kLockNotAvailable[] = "55P03";

FailureKind KindOf(const PqApi& pq, const PGresult* res) {
  const char* state =
      res != nullptr ? pq.PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  if (state == nullptr) return FailureKind::kOther;
  if (std::string_view(state) == kActiveSqlTransaction) {
    return FailureKind::kRefusesTransaction;
  }
  if (std::string_view(state) == kUndefinedTable) {
    return FailureKind::kNoSuchTable;
  }
  if (std::string_view(state) == kLockNotAvailable) {
    return FailureKind::kWaitTimeout;
  }
  // unique_violation, serialization_failure, deadlock_detected.
  for (std::string_view conflict : {"23505", "40001", "40P01"}) {
    if (conflict == state) return FailureKind::kConflict;
  }
  return FailureKind::kOther;
}

// A cancel request over a connection of its own, which libpq allows from
// any thread.
class PostgresCanceller : public StatementCanceller {
 public:
  PostgresCanceller(const PqApi& pq, PGcancel* cancel)
      : pq_(pq), cancel_(cancel) {}
  ~PostgresCanceller() override { pq_.PQfreeCancel(cancel_); }
  void Cancel() override {
    char error[256];
    pq_.PQcancel(cancel_, error, sizeof error);
  }

 private:
  const PqApi& pq_;
  PGcancel* const cancel_;
};

class PostgresConnection : public Connection {
 public:
  PostgresConnection(const PqApi& pq, PGconn* conn) : pq_(pq), conn_(conn) {}
  ~PostgresConnection() override { pq_.PQfinish(conn_); }

  CallOutcome Execute(const std::string& sql) override {
    // The simple query protocol runs every statement of the text and stops
    // at the first failing one.
    PGresult* res = pq_.PQexec(conn_, sql.c_str());
    CallOutcome outcome;
    outcome.status = Outcome(res, &outcome);
    pq_.PQclear(res);
    return outcome;
  }

  CallOutcome ExecuteBatch(const std::string& sql) override {
    CallOutcome outcome;
    const bool opened_here = pq_.PQtransactionStatus(conn_) == PQTRANS_IDLE;
    if (pq_.PQsendQuery(conn_, sql.c_str()) == 0) {
      outcome.failure =
          Broken() ? FailureKind::kConnectionLost : FailureKind::kOther;
      outcome.status = ClientError(ResultMessage(pq_, nullptr, conn_));
      return outcome;
    }
    // One result per statement up to the failing one; every result is read
    // so that the connection is ready for the next call.
    Status first_failure;
    while (PGresult* res = pq_.PQgetResult(conn_)) {
      if (first_failure.ok()) {
        Status s = Outcome(res, &outcome);
        if (s.ok()) {
          ++outcome.statements_run;
        } else {
          first_failure = std::move(s);
        }
      }
      pq_.PQclear(res);
    }
    // libpq sees the connection closed only once it has read past the
    // failure that announced it.
    if (!first_failure.ok() && Broken()) {
      outcome.failure = FailureKind::kConnectionLost;
    }
    if (!first_failure.ok() && opened_here &&
        pq_.PQtransactionStatus(conn_) != PQTRANS_IDLE) {
      pq_.PQclear(pq_.PQexec(conn_, "ROLLBACK"));
    }
    outcome.status = std::move(first_failure);
    return outcome;
  }

  Result<std::optional<std::string>> QueryValue(const std::string& sql,
                                                FailureKind* failure) override {
    PGresult* res = pq_.PQexec(conn_, sql.c_str());
    CallOutcome outcome;
    Status s = Outcome(res, &outcome);
    if (failure != nullptr) *failure = outcome.failure;
    std::optional<std::string> value;
    if (s.ok() && pq_.PQntuples(res) > 0 && pq_.PQnfields(res) > 0 &&
        !pq_.PQgetisnull(res, 0, 0)) {
      value = pq_.PQgetvalue(res, 0, 0);
    }
    pq_.PQclear(res);
    if (!s.ok()) return s;
    return value;
  }

  Result<std::vector<std::string>> QueryColumn(const std::string& sql,
                                               FailureKind* failure) override {
    PGresult* res = pq_.PQexec(conn_, sql.c_str());
    CallOutcome outcome;
    Status s = Outcome(res, &outcome);
    if (failure != nullptr) *failure = outcome.failure;
    std::vector<std::string> values;
    if (s.ok() && pq_.PQnfields(res) > 0) {
      for (int row = 0; row < pq_.PQntuples(res); ++row) {
        if (!pq_.PQgetisnull(res, row, 0))
          values.push_back(pq_.PQgetvalue(res, row, 0));
      }
    }
    pq_.PQclear(res);
    if (!s.ok()) return s;
    return values;
  }

  Result<std::vector<std::vector<std::string>>> QueryRows(
      const std::string& sql, FailureKind* failure) override {
    PGresult* res = pq_.PQexec(conn_, sql.c_str());
    CallOutcome outcome;
    Status s = Outcome(res, &outcome);
    if (failure != nullptr) *failure = outcome.failure;
    std::vector<std::vector<std::string>> rows;
    if (s.ok()) {
      const int fields = pq_.PQnfields(res);
      for (int row = 0; row < pq_.PQntuples(res); ++row) {
        std::vector<std::string>& values = rows.emplace_back();
        for (int f = 0; f < fields; ++f) {
          values.push_back(
              pq_.PQgetisnull(res, row, f) ? "" : pq_.PQgetvalue(res, row, f));
        }
      }
    }
    pq_.PQclear(res);
    if (!s.ok()) return s;
    return rows;
  }

  // The server reports the setting at the start and whenever it changes.
  bool BackslashEscapes() const override {
    const char* standard =
        pq_.PQparameterStatus(conn_, "standard_conforming_strings");
    return standard != nullptr && std::string_view(standard) == "off";
  }

  std::optional<long long> ServerProcessId() const override {
    return pq_.PQbackendPID(conn_);
  }

  std::unique_ptr<StatementCanceller> Canceller() override {
    PGcancel* cancel = pq_.PQgetCancel(conn_);
    if (cancel == nullptr) return nullptr;
    return std::make_unique<PostgresCanceller>(pq_, cancel);
  }

  bool InTransaction() const override {
    const PGTransactionStatusType status = pq_.PQtransactionStatus(conn_);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR ||
           status == PQTRANS_ACTIVE;
  }

  // A unique check deferred to COMMIT, with two equal rows pending: any
  // COMMIT fails on it, and the transaction is rolled back.
  Status GuardCommit(bool refuse) override {
    return Execute(refuse ? "CREATE TEMPORARY TABLE IF NOT EXISTS "
                            "quillfen_commit_guard (x INT UNIQUE DEFERRABLE "
                            "INITIALLY DEFERRED) ON COMMIT DROP; INSERT INTO "
                            "quillfen_commit_guard VALUES (1), (1)"
                          : "DELETE FROM quillfen_commit_guard")
        .status;
  }

 private:
  // The status of one result; a failure is classified into *outcome.
  Status Outcome(PGresult* res, CallOutcome* outcome) {
    ExecStatusType st =
        res == nullptr ? PGRES_FATAL_ERROR : pq_.PQresultStatus(res);
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK ||
        st == PGRES_EMPTY_QUERY) {
      return Status::Ok();
    }
    outcome->failure =
        Broken() ? FailureKind::kConnectionLost : KindOf(pq_, res);
    return ClientError(ResultMessage(pq_, res, conn_));
  }

  // The connection broke (the server went away or ended the session).
  bool Broken() const { return pq_.PQstatus(conn_) == CONNECTION_BAD; }

  const PqApi& pq_;
  PGconn* conn_;
};

// What a failed connection attempt means: the server turned the login
// down or knows no such database (FATAL from the server itself, not one of
// the transient states), the connection could not be secured, or the
// server could not be reached or is not ready yet.
// libpq's words for a server that takes no writes, as target_session_attrs
// read-write finds it.
bool ReadOnlyServer(std::string_view message) {
  for (std::string_view said :
       {"session is read-only", "server is in hot standby mode",
        "could not make a writable connection"}) {
    if (message.find(said) != message.npos) return true;
  }
  return false;
}

ErrorKind ConnectFailureKind(std::string_view message) {
  if (message.find("SSL") != message.npos ||
      message.find("certificate") != message.npos) {
    return ErrorKind::kTls;
  }
  if (message.find("FATAL:") == message.npos) return ErrorKind::kUnreachable;
  for (std::string_view transient :
       {"starting up", "shutting down", "in recovery", "too many clients",
        "not yet accepting connections", "remaining connection slots"}) {
    if (message.find(transient) != message.npos) {
      return ErrorKind::kUnreachable;
    }
  }
  return ErrorKind::kDatabase;
}

// One attempt of libpq over p's host (or its list, tried in turn).
Result<std::unique_ptr<Connection>> OpenWithLibpq(const ConnectParams& p) {
  QF_ASSIGN_OR_RETURN(const PqApi* loaded, Pq());
  const PqApi& pq = *loaded;
  // Empty values count as not given, so libpq falls back to its defaults
  // (PGSSLMODE, PGPASSWORD, ~/.pgpass...). expand_dbname stays 0: the
  // database name is a name, never parsed as a connection string.
  const std::string timeout = std::to_string(std::max(p.connect_timeout, 2));
  // "prefer" (and "allow") never checks the certificate: given a CA file,
  // libpq would check it and, when that fails, quietly connect without TLS.
  const std::string& root_cert = p.ssl_mode == "prefer" || p.ssl_mode == "allow"
                                     ? std::string()
                                     : p.ssl_root_cert;
  std::vector<const char*> keywords = {"host",
                                       "port",
                                       "user",
                                       "password",
                                       "dbname",
                                       "sslmode",
                                       "sslrootcert",
                                       "connect_timeout",
                                       "application_name",
                                       "target_session_attrs"};
  std::vector<const char*> values = {
      p.host.c_str(),     p.port.c_str(),
      p.user.c_str(),     p.password,
      p.database.c_str(), p.ssl_mode.c_str(),
      root_cert.c_str(),  timeout.c_str(),
      "quillfen",         p.read_only ? "any" : "read-write"};
  // libpq keeps the last value of a keyword given twice: the caller's
  // options come after the connection's own.
  for (const PostgresOption& o : p.options) {
    keywords.push_back(o.keyword.c_str());
    values.push_back(o.value.c_str());
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  PGconn* conn = pq.PQconnectdbParams(keywords.data(), values.data(), 0);
  if (conn == nullptr) {
    return Status(ErrorKind::kDatabase,
                  "out of memory opening a PostgreSQL connection");
  }
  if (pq.PQstatus(conn) != CONNECTION_OK) {
    const std::string message = pq.PQerrorMessage(conn);
    Status s =
        ClientError(message, p.password).WithKind(ConnectFailureKind(message));
    if (ReadOnlyServer(message)) {
      s = Status(
          ErrorKind::kReadOnlyServer,
          "read-only standby: connect to the primary (" + s.message() + ")");
    }
    pq.PQfinish(conn);
    return s;
  }
  // libpq keeps the password it connected with (from the settings or its
  // own sources) for a PQreset, which quillfen never calls.
  WipeSecret(pq.PQpass(conn));
  pq.PQsetNoticeProcessor(conn, IgnoreNotice, nullptr);
  return std::unique_ptr<Connection>(new PostgresConnection(pq, conn));
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = text.find(',', at);
    items.push_back(text.substr(at, comma - at));
    if (comma == std::string::npos) return items;
    at = comma + 1;
  }
}

bool GivesTargetSessionAttrs(const ConnectParams& p) {
  return std::any_of(p.options.begin(), p.options.end(),
                     [](const PostgresOption& o) {
                       return o.keyword == "target_session_attrs";
                     });
}

// Writes go where libpq's target_session_attrs=read-write would send them.
constexpr char kTakesWrites[] =
    "SELECT NOT pg_is_in_recovery() AND "
    "current_setting('transaction_read_only') = 'off'";

// A list of servers: each is asked whether it takes writes, so that two
// primaries (a failover that left the old one running) are refused rather
// than written to, and a run that only reads is served by the primary
// where there is one. With no server taking writes, libpq goes over the
// list as before: a reader gets the first server that answers, a writer
// the error that names the standbys.
Result<std::unique_ptr<Connection>> OpenList(const ConnectParams& p) {
  const std::vector<std::string> hosts = SplitList(p.host);
  std::vector<std::string> ports = SplitList(p.port);
  if (ports.size() == 1) ports.assign(hosts.size(), ports.front());
  if (ports.size() != hosts.size()) return OpenWithLibpq(p);
  std::unique_ptr<Connection> primary;
  std::string primary_at;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    ConnectParams one = p;
    one.host = hosts[i];
    one.port = ports[i];
    one.read_only = true;
    Result<std::unique_ptr<Connection>> c = OpenWithLibpq(one);
    if (!c.ok()) continue;
    Result<std::optional<std::string>> writes = (*c)->QueryValue(kTakesWrites);
    if (!writes.ok() || writes->value_or("f") != "t") continue;
    const std::string at = hosts[i] + ":" + ports[i];
    if (primary != nullptr) {
      return Status::Runtime(
          "Two servers of the host list take writes, " + primary_at + " and " +
          at +
          ": only one of them should be the primary (did a failover leave "
          "the old primary running?), and quillfen writes to neither. Stop "
          "or demote the one that is no longer the primary, then run "
          "again.");
    }
    primary = std::move(*c);
    primary_at = at;
  }
  if (primary != nullptr) return primary;
  return OpenWithLibpq(p);
}

}  // namespace

Result<std::unique_ptr<Connection>> OpenPostgres(const ConnectParams& p) {
  if (p.host.find(',') == std::string::npos || GivesTargetSessionAttrs(p)) {
    return OpenWithLibpq(p);
  }
  return OpenList(p);
}

}  // namespace quillfen
