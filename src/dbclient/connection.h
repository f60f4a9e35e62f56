// A database connection of the project's own over the servers' client
// libraries. Knows nothing of migrations. The destructor closes it.
#ifndef QUILLFEN_DBCLIENT_CONNECTION_H_
#define QUILLFEN_DBCLIENT_CONNECTION_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/postgres_option.h"
#include "common/sqlite_journal.h"
#include "common/status.h"

namespace quillfen {

// Separate parameters, never spliced into a connection string.
struct ConnectParams {
  // PostgreSQL also takes lists ("a,b" and "5432,5433", or one port for
  // all), tried in turn.
  std::string host;
  std::string port;  // decimal text; empty means the server's standard port
  std::string user;
  // A view of the caller's Secret for this call alone, never copied.
  const char* password = "";
  std::string database;  // for SQLite: the database file path
  // The session only reads. SQLite: open the file read-only and fail when
  // it does not exist (nothing is created). PostgreSQL: any server will
  // do; otherwise only one that takes writes (not a standby), and a
  // connection to a read-only one fails with kReadOnlyServer. MySQL
  // ignores it.
  bool read_only = false;
  // TLS to a server: "" leaves the client library's default (PostgreSQL:
  // PGSSLMODE, else prefer; MySQL: none), else "disable", "prefer",
  // "require", "verify-ca" or "verify-full".
  std::string ssl_mode;
  // The CA certificate file that verify-ca and verify-full check the
  // server's certificate against ("" : the library's default).
  std::string ssl_root_cert;
  // Seconds one attempt to connect may take (at least 1).
  int connect_timeout = 10;
  // PostgreSQL: further libpq options (application_name, options,
  // target_session_attrs, connect_timeout, ...), which win over those the
  // connection sets itself. The others ignore them.
  std::vector<PostgresOption> options;
  // SQLite, a connection that writes: its journal mode. The servers
  // ignore it.
  SqliteJournal sqlite_journal = SqliteJournal::kAuto;
};

// Why the last call of a Connection failed, as far as callers act on it.
enum class FailureKind {
  kNone,   // the last call succeeded
  kOther,  // any other failure
  // SQLite: another connection holds the lock the statement needs (busy).
  kBusy,
  // The statement refuses to run inside a transaction block (PostgreSQL's
  // CREATE INDEX CONCURRENTLY, VACUUM...; SQLite's VACUUM).
  kRefusesTransaction,
  // The connection to the server broke while the call was in flight: the
  // statement being run may or may not have taken effect (or committed).
  kConnectionLost,
  // A table the statement names does not exist (MySQL 1146, PostgreSQL
  // 42P01, SQLite's "no such table").
  kNoSuchTable,
  // The statement lost to another connection's write of the same key: a
  // duplicate key (MySQL 1062, PostgreSQL 23505, SQLite's unique and
  // primary key constraints) or a conflict the server resolved by failing
  // this transaction (MySQL 1213, which a cluster also gives when another
  // node's write of the row won; PostgreSQL 40001 and 40P01).
  kConflict,
  // The server knows no such system variable (MySQL 1193).
  kUnknownVariable,
  // A cluster node that is not part of the cluster's primary component
  // (quorum lost) or not yet synced refused the statement (MySQL 1047).
  kNodeNotReady,
  // A wait inside the server ran out of time (MySQL 1205: for a lock, or
  // for a cluster node to catch up before a read; PostgreSQL 55P03: a lock
  // not had within lock_timeout).
  kWaitTimeout,
};

// What one call that runs statements gave.
struct CallOutcome {
  Status status;  // OK, or the first failure
  FailureKind failure = FailureKind::kNone;
  // After a failed Execute: how many statements of the text completed before
  // the failing one and stay applied (PostgreSQL: 0, as it rolls a text of
  // several statements back as a whole). Unspecified after a success.
  size_t statements_completed = 0;
  // After ExecuteBatch: how many of its statements succeeded, in order,
  // before the first failing one (all of them after a success), whether or
  // not a transaction then rolled them back.
  size_t statements_run = 0;

  bool ok() const { return status.ok(); }
};

// Stops the statement a connection runs, from another thread than the one
// waiting for it (Connection::Canceller).
class StatementCanceller {
 public:
  virtual ~StatementCanceller() = default;
  // Asks the server (or the library) to end the statement running now,
  // which then fails; does nothing that lasts when none runs. Safe to call
  // from any thread, while the connection's own thread is in a call.
  virtual void Cancel() = 0;
};

class Connection {
 public:
  virtual ~Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs a statement text (it may hold several statements separated by ";").
  // Every result is checked; the first failure is returned with the server's
  // message on one line (kDatabase) and the statements after it
  // do not run. Statements before it stay applied, except on PostgreSQL,
  // which runs a text of several statements as one implicit transaction.
  virtual CallOutcome Execute(const std::string& sql) = 0;
  // As Execute, but a lock another connection holds fails the call at once
  // (FailureKind::kBusy) instead of being waited for, so the caller can do
  // the waiting (and say so). The connection's own waiting for later calls
  // is left as it was. Only SQLite waits for locks in the client; the
  // servers run Execute.
  virtual CallOutcome ExecuteNoWait(const std::string& sql) {
    return Execute(sql);
  }
  // Sends a text of several statements (joined with ";", usually opening
  // and closing a transaction of its own) in one round trip and reads the
  // outcome of each: the first failure is returned as Execute returns it,
  // statements_run counts the statements before it, and a
  // transaction the text opened and left open (aborted) is rolled back
  // before the call returns, so none of its own is open afterwards; one
  // that was open before the call is left to the caller (a savepoint of
  // it to roll back to). PostgreSQL's simple query protocol
  // runs the statements in order and skips those after a failure; so does
  // MySQL with a text of several statements, committing each on its own
  // when the text opens no transaction. Where not overridden (the databases
  // without round trips to save) it is Execute and statements_run stays 0.
  virtual CallOutcome ExecuteBatch(const std::string& sql) {
    return Execute(sql);
  }
  // The queries. On failure each sets `*failure`, when given, to why (as
  // CallOutcome::failure); on success to kNone.
  //
  // The first column of the first row, or nullopt when there is no row or
  // the value is NULL.
  virtual Result<std::optional<std::string>> QueryValue(
      const std::string& sql, FailureKind* failure = nullptr) = 0;
  // The first column of every row (NULLs skipped).
  virtual Result<std::vector<std::string>> QueryColumn(
      const std::string& sql, FailureKind* failure = nullptr) = 0;
  // Every row, each its columns in order (a NULL as the empty text).
  virtual Result<std::vector<std::vector<std::string>>> QueryRows(
      const std::string& sql, FailureKind* failure = nullptr) = 0;
  // True when the server, as the session is set now, reads a backslash in
  // a '...' text literal as an escape: MySQL unless its sql_mode holds
  // NO_BACKSLASH_ESCAPES, PostgreSQL when standard_conforming_strings is
  // off; never SQLite. Follows the session's setting as statements change
  // it; asks nothing of the server.
  virtual bool BackslashEscapes() const = 0;
  // True while a transaction is open on the connection (begun and not yet
  // committed or rolled back, also one a failed statement aborted).
  virtual bool InTransaction() const = 0;
  // Inside an open transaction: makes every COMMIT of it fail and roll the
  // transaction back instead (`refuse` true), until it is allowed again
  // (`refuse` false), so that statements run inside it, stored SQL that
  // says COMMIT included, can never make it permanent. PostgreSQL keeps a
  // deferred check failing in a temporary table of the transaction (which
  // goes with it); SQLite answers the library's commit hook. Not available
  // on MySQL, which commits schema changes at once (kDatabase).
  virtual Status GuardCommit(bool refuse) = 0;
  // SQLite: a number that changes whenever the database file changes, by a
  // commit of this connection or of any other, as far as this connection
  // has seen (it looks at the file when a transaction begins). Asks nothing
  // of the database. Nullopt on the servers.
  virtual std::optional<std::uint32_t> FileDataVersion() {
    return std::nullopt;
  }
  // The id the server gave this connection when it was opened, as the
  // client library keeps it (asks nothing of the server): PostgreSQL's
  // backend process id (a pooler in between gives one of its own), MySQL's
  // connection id. Nullopt for SQLite.
  virtual std::optional<long long> ServerProcessId() const {
    return std::nullopt;
  }
  // What stops this connection's running statement from another thread
  // (PostgreSQL: a cancel request; SQLite: an interrupt); null where the
  // connection has none of its own (MySQL, whose KILL QUERY is sent on
  // another connection). Made on the connection's own thread; it must go
  // before the connection does.
  virtual std::unique_ptr<StatementCanceller> Canceller() { return nullptr; }

 protected:
  Connection() = default;
};

// Each connects at once; failures carry the client library's message and
// never the password. A server that cannot be reached or is not accepting
// connections yet (refused, no route, starting up) fails as kUnreachable,
// so a caller may try again; a connection that cannot be secured as
// ssl_mode asks fails as kTls; anything else (a refused login, an unknown
// database) as kDatabase.
Result<std::unique_ptr<Connection>> OpenPostgres(const ConnectParams& p);
Result<std::unique_ptr<Connection>> OpenMariaDb(const ConnectParams& p);
// Opens (creating if missing, unless p.read_only) the SQLite file
// `p.database`. Double-quoted text is always an identifier there, never a
// string literal: a misspelt column name fails instead of becoming a text.
// Unless read-only, the journal is set as p.sqlite_journal says; with
// kWal, a file that cannot be put in WAL mode fails the open (kDatabase).
Result<std::unique_ptr<Connection>> OpenSqlite(const ConnectParams& p);

}  // namespace quillfen

#endif  // QUILLFEN_DBCLIENT_CONNECTION_H_
