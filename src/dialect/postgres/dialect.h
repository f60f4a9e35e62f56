// The PostgreSQL session: console prefix "Postgres---", an advisory run
// lock, one transaction per migration sent as one text.
#ifndef QUILLFEN_DIALECT_POSTGRES_DIALECT_H_
#define QUILLFEN_DIALECT_POSTGRES_DIALECT_H_

#include <cstdint>

#include "dialect/session.h"

namespace quillfen {

class PostgresStruct : public SqlSession {
 public:
  // The catalogue and console must outlive the session.
  PostgresStruct(const Catalogue& catalogue, Console& console);

  // Where Init connects for settings `c`: DbHostname (a host written as
  // host:port brings its own port, which wins), DbPort (empty, or "3306" as
  // left at the built-in default, which is MySQL's: PostgreSQL's 5432),
  // DbUsername, DbPassword, DbName. TLS when the server offers it.
  static ConnectParams ConnectParamsFor(const Config& c);

  // The advisory lock key of the run lock for database `db`, history
  // table `table` and -schema `schema` ("" for none): a 64-bit hash of the
  // names, so that two schemas' runs in one database never wait for each
  // other. Without a schema the key is what it always was.
  static int64_t RunLockKey(const std::string& db, const std::string& table,
                            const std::string& schema = "");

  // The advisory lock key under which table `table` is created: a 64-bit
  // hash of its name, apart from every run lock's key.
  static int64_t CreateTableKey(const std::string& table);

  bool RollsBackSchemaChanges() const override { return true; }
  // to_regclass of the quoted name, in the -schema when there is one: the
  // table as the history statements find it.
  Result<bool> TableExists(const std::string& table) override;
  // to_regclass of the quoted names, resolved on the search path as the
  // statements resolve them; the table named as regclass prints it.
  Result<std::optional<IndexOwner>> IndexOwnerOf(
      const std::string& index, const std::string& table) override;

 protected:
  Result<std::unique_ptr<Connection>> Open(const Config& c, bool read_only,
                                           int connect_timeout) const override;
  std::string Address(const Config& c) const override;
  // "SELECT pg_try_advisory_lock(<RunLockKey>)"
  std::string TryRunLockQuery() const override;
  // With -schema: OK when the schema exists; otherwise with `create` makes
  // it (taking turns with concurrent creators, in the caller's
  // transaction), without fails (kSettings) naming it.
  Status PrepareSchema(bool create) override;
  // "SELECT pg_advisory_unlock(<RunLockKey>)"
  std::string UnlockRunQuery() const override;
  std::string LockDescription() const override;
  // "SELECT pg_advisory_xact_lock(<CreateTableKey>)": concurrent CREATE
  // TABLEs of one name fail on the catalogue's unique index (IF NOT
  // EXISTS too), so creators take turns, and the later one's CREATE finds
  // the table made.
  std::string CreateTableLockQuery(const std::string& table) const override;
  std::string ConnectionIdQuery() const override {
    return "SELECT pg_backend_pid()";
  }
  std::string HistoryKeyQuery() const override;
  std::string BeginStatement() const override { return "BEGIN"; }
  // Any transaction begun after a stray COMMIT or ROLLBACK inside the pass
  // is read-only, so nothing after it can take effect on its own.
  // Committed on its own before the pass begins: stored SQL that ends the
  // pass's transaction (ROLLBACK; ...) goes on in read-only transactions,
  // so nothing after it can become permanent. Sent in one text with BEGIN
  // it would be part of the pass's transaction and undone with it.
  std::string PassSetupStatement() const override {
    return "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY";
  }
  std::string PassBeginStatement() const override { return "BEGIN READ WRITE"; }
  std::string PassEndStatement() const override {
    return "SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE";
  }
  // Stored SQL that rolls back and begins anew (ROLLBACK; BEGIN READ
  // WRITE; ...) leaves a transaction open, but another one.
  std::string PassIdentityQuery() const override {
    return "SELECT txid_current()";
  }
  // A migration in a transaction is one simple query: BEGIN; ...; COMMIT.
  bool BatchesTransaction() const override { return true; }

  // ---- A live database (postgres/live.cc) ----
  // SET LOCAL (SET outside a transaction) lock_timeout, and
  // statement_timeout when one is asked for.
  Result<std::vector<std::string>> TimeoutStatements(
      const RunSafety& safety, bool in_transaction) override;
  // pg_stat_activity of the sessions pg_blocking_pids names.
  std::string BlockersQuery(long long pid) const override;
  // pg_stat_progress_create_index: phase and blocks.
  std::string ProgressQuery(long long pid) const override;
  std::string ProgressText(const std::vector<std::string>& row) const override;
  // The session lock is an advisory lock of the server process: when the
  // process the connection reaches is not the one it was given at connect
  // (a pooler in between), pg_backend_pid() is asked a few times more, and
  // a change refuses the lock (postgres/pooler.cc). One query for a direct
  // connection.
  Status CheckSessionLock() override;
  // An online build (postgres/online_index.cc): an invalid index of the
  // record's name on its table, left by an interrupted build, is dropped
  // first (DROP INDEX CONCURRENTLY); one of another table refuses.
  CallOutcome BeforeSection(const UpDown& mig) override;
  // The online build's index must be valid before it is recorded.
  Status AfterGenerated(const UpDown& mig) override;

 private:
  // The quoted `table`, after the quoted -schema and "." when there is one.
  std::string OwnTableName(const std::string& table) const;
  // RunLockKey of this session's database, history table and schema.
  int64_t SessionRunLockKey() const;
  // The index of the online AddIndex record of `mig`, if there is one:
  // whether it exists, is valid, and is the record's table's.
  struct IndexState {
    bool exists = false;
    bool valid = false;
    bool own = false;
    std::string table;  // the table it belongs to, as regclass prints it
    std::string name;   // as the statements name it
  };
  Result<std::optional<IndexState>> OnlineIndexState(const UpDown& mig);
};

}  // namespace quillfen

#endif  // QUILLFEN_DIALECT_POSTGRES_DIALECT_H_
