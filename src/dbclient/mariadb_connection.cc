#include <errmsg.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/secret.h"
#include "dbclient/address.h"
#include "dbclient/client_error.h"
#include "dbclient/client_library.h"
#include "dbclient/connection.h"
#include "dbclient/mariadb_tls_first.h"

namespace quillfen {
namespace {

// The server's "Connection was killed" (ER_CONNECTION_KILLED): the session
// ended while its statement ran.
constexpr unsigned kConnectionKilled = 1927;
// The server's "Table ... doesn't exist" (ER_NO_SUCH_TABLE).
constexpr unsigned kNoSuchTable = 1146;
// Duplicate key (ER_DUP_ENTRY) and deadlock (ER_LOCK_DEADLOCK; a cluster
// node also gives it when another node's write of the same row won).
constexpr unsigned kDuplicateKey = 1062;
constexpr unsigned kDeadlock = 1213;
// "Unknown system variable" (ER_UNKNOWN_SYSTEM_VARIABLE).
constexpr unsigned kUnknownVariable = 1193;
// "Unknown command" (ER_UNKNOWN_COM_ERROR), which a cluster node answers to
// every statement while it is not in the primary component or not synced.
constexpr unsigned kNodeNotReady = 1047;
// "Lock wait timeout exceeded" (ER_LOCK_WAIT_TIMEOUT), also what a read
// gives when its wsrep_sync_wait runs out.
constexpr unsigned kWaitTimeout = 1205;
// The server's "Too many connections" (ER_CON_COUNT_ERROR): try again.
constexpr unsigned kTooManyConnections = 1040;
// "Server shutdown in progress" (ER_SERVER_SHUTDOWN): a restart, likely.
constexpr unsigned kServerShutdown = 1053;

// What a failed connection attempt means, by the client's error number.
ErrorKind ConnectFailureKind(unsigned code) {
  switch (code) {
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_UNKNOWN_HOST:
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case kTooManyConnections:
    case kServerShutdown:
      return ErrorKind::kUnreachable;
    case CR_SSL_CONNECTION_ERROR:
      return ErrorKind::kTls;
    default:
      return ErrorKind::kDatabase;
  }
}

// Asks the client for TLS as `mode` says, with libpq's meaning of each
// mode. The library has no modes of its own: it uses TLS when asked to,
// checks the certificate's chain whenever it is given a CA file, adds the
// host-name check when told to verify (with the system's CAs when given
// none), and without verification carries on unencrypted when the server
// offers no TLS, which Connect checks for "require" and stricter modes.
// "prefer" never checks a certificate, so it gets no CA file; "verify-ca"
// with a CA file checks the chain alone, and without one falls back to the
// stricter full check rather than to none.
void RequestTls(const MariaDbApi& my, MYSQL* db, const ConnectParams& p) {
  if (p.ssl_mode.empty() || p.ssl_mode == "disable") return;
  const char* ca = p.ssl_root_cert.empty() || p.ssl_mode == "prefer"
                       ? nullptr
                       : p.ssl_root_cert.c_str();
  my.mysql_ssl_set(db, nullptr, nullptr, ca, nullptr, nullptr);
  if (p.ssl_mode == "verify-full" ||
      (p.ssl_mode == "verify-ca" && ca == nullptr)) {
    my_bool verify = 1;
    my.mysql_options(db, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
  }
}

// "ERROR 1050 (42S01): Table 'x' already exists"
Status ServerError(const MariaDbApi& my, MYSQL* db) {
  const unsigned code = my.mysql_errno(db);
  const std::string server = "ERROR " + std::to_string(code) + " (" +
                             my.mysql_sqlstate(db) + "): " + my.mysql_error(db);
  if (code == kNodeNotReady) {
    // The server's own words ("WSREP has not yet prepared node for
    // application use") do not say what happened or what to do.
    return ClientError(
        "the cluster node is not ready: it has lost quorum (it is not in the "
        "cluster's primary component) or is not yet synced with the "
        "cluster, and refuses statements until it is; run against a node "
        "of the primary component, or restore the cluster's quorum (" +
        server + ")");
  }
  return ClientError(server);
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
  // first failure; without a BEGIN in the text each commits on its own. A
  // failure inside a transaction the text began leaves it open.
  CallOutcome ExecuteBatch(const std::string& sql) override {
    CallOutcome outcome = Execute(sql);
    outcome.statements_run = outcome.statements_completed;
    if (!outcome.ok() && outcome.failure != FailureKind::kConnectionLost &&
        (db_->server_status & SERVER_STATUS_IN_TRANS) != 0) {
      Execute("ROLLBACK");
    }
    return outcome;
  }

  Result<std::optional<std::string>> QueryValue(const std::string& sql,
                                                FailureKind* failure) override {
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
    if (failure != nullptr) *failure = outcome.failure;
    if (!s.ok()) return s;
    return value;
  }

  Result<std::vector<std::string>> QueryColumn(const std::string& sql,
                                               FailureKind* failure) override {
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
    if (failure != nullptr) *failure = outcome.failure;
    if (!s.ok()) return s;
    return values;
  }

  Result<std::vector<std::vector<std::string>>> QueryRows(
      const std::string& sql, FailureKind* failure) override {
    std::vector<std::vector<std::string>> rows;
    CallOutcome outcome;
    Status s = Run(
        sql,
        [this, &rows](MYSQL_RES* res) {
          const unsigned fields = my_.mysql_num_fields(res);
          while (MYSQL_ROW row = my_.mysql_fetch_row(res)) {
            const unsigned long* lengths = my_.mysql_fetch_lengths(res);
            std::vector<std::string>& values = rows.emplace_back();
            for (unsigned f = 0; f < fields; ++f) {
              values.push_back(row[f] == nullptr
                                   ? std::string()
                                   : std::string(row[f], lengths[f]));
            }
          }
        },
        &outcome);
    if (failure != nullptr) *failure = outcome.failure;
    if (!s.ok()) return s;
    return rows;
  }

  // Every OK packet carries the session's mode.
  bool BackslashEscapes() const override {
    return (db_->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) == 0;
  }

  std::optional<long long> ServerProcessId() const override {
    return static_cast<long long>(my_.mysql_thread_id(db_));
  }

  // MySQL commits schema changes at once: nothing to keep open or guard.
  bool InTransaction() const override { return false; }
  Status GuardCommit(bool) override {
    return Status(ErrorKind::kDatabase,
                  "MySQL cannot hold schema changes back from being committed");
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
    outcome->failure =
        code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST ||
                code == kConnectionKilled
            ? FailureKind::kConnectionLost
        : code == kNoSuchTable                       ? FailureKind::kNoSuchTable
        : code == kDuplicateKey || code == kDeadlock ? FailureKind::kConflict
        : code == kUnknownVariable ? FailureKind::kUnknownVariable
        : code == kNodeNotReady    ? FailureKind::kNodeNotReady
        : code == kWaitTimeout     ? FailureKind::kWaitTimeout
                                   : FailureKind::kOther;
    return ServerError(my_, db_);
  }

  const MariaDbApi& my_;
  MYSQL* db_;
};

}  // namespace

Result<std::unique_ptr<Connection>> OpenMariaDb(const ConnectParams& p) {
  QF_ASSIGN_OR_RETURN(unsigned port, ParsePort(p.port));
  QF_ASSIGN_OR_RETURN(const MariaDbApi* loaded, MariaDb());
  const MariaDbApi& my = *loaded;
  MYSQL* db = my.mysql_init(nullptr);
  if (db == nullptr) {
    return Status(ErrorKind::kDatabase,
                  "out of memory opening a MySQL connection");
  }
  // TCP always: with the host "localhost" the client would otherwise take
  // the local socket and silently ignore the port.
  unsigned protocol = MYSQL_PROTOCOL_TCP;
  unsigned timeout = static_cast<unsigned>(std::max(p.connect_timeout, 1));
  my.mysql_options(db, MYSQL_OPT_PROTOCOL, &protocol);
  my.mysql_options(db, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  my.mysql_options(db, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  RequestTls(my, db, p);
  const bool strict = p.ssl_mode == "require" || p.ssl_mode == "verify-ca" ||
                      p.ssl_mode == "verify-full";
  // A failure to secure the connection names the mode that asked for it.
  const std::string mode =
      p.ssl_mode.empty() ? "" : " (-sslMode=" + p.ssl_mode + ")";
  if (strict) {
    if (Status s = LogInOnlyOverTls(my, db); !s.ok()) {
      my.mysql_close(db);
      return Status(s.kind(), s.message() + mode);
    }
  }
  const char* host = p.host.empty() ? nullptr : p.host.c_str();
  const char* database = p.database.empty() ? nullptr : p.database.c_str();
  const char* password = p.password;
  if (my.mysql_real_connect(db, host, p.user.c_str(), password, database, port,
                            nullptr, CLIENT_MULTI_STATEMENTS) == nullptr) {
    const unsigned code = my.mysql_errno(db);
    ErrorKind kind = ConnectFailureKind(code);
    std::string said = my.mysql_error(db);
    if (strict && code == CR_PLUGIN_NOT_ALLOWED) {
      // Only LogInOnlyOverTls restricts the login methods.
      kind = ErrorKind::kTls;
      said =
          "the server's greeting lists no login methods, so TLS cannot be set "
          "up before the login; nothing was sent to it (no user name, no "
          "password)";
    }
    Status s = ClientError("ERROR " + std::to_string(code) + " (" +
                               my.mysql_sqlstate(db) + "): " + said +
                               (kind == ErrorKind::kTls ? mode : ""),
                           password)
                   .WithKind(kind);
    my.mysql_close(db);
    return s;
  }
  // The library keeps the password for a reconnect or a change of user,
  // which quillfen never asks of it.
  WipeSecret(db->passwd);
  // The plugin above makes this so; kept as the last word on it.
  if (strict && my.mysql_get_ssl_cipher(db) == nullptr) {
    my.mysql_close(db);
    return Status(ErrorKind::kTls,
                  "the server did not set up TLS for the connection" + mode);
  }
  return std::unique_ptr<Connection>(new MariaDbConnection(my, db));
}

}  // namespace quillfen
