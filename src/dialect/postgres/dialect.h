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

  // The advisory lock key of the run lock for database `db` and history
  // table `table`: a 64-bit hash of both names.
  static int64_t RunLockKey(const std::string& db, const std::string& table);

  bool RollsBackSchemaChanges() const override { return true; }
  // to_regclass of the quoted name: the table as the history statements
  // find it on the search path.
  Result<bool> TableExists(const std::string& table) override;

 protected:
  Result<std::unique_ptr<Connection>> Open(const Config& c, bool read_only,
                                           int connect_timeout) const override;
  std::string Address(const Config& c) const override;
  // "SELECT pg_try_advisory_lock(<RunLockKey>)"
  std::string TryRunLockQuery() const override;
  // "SELECT pg_advisory_unlock(<RunLockKey>)"
  std::string UnlockRunQuery() const override;
  std::string LockDescription() const override;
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
  // A migration in a transaction is one simple query: BEGIN; ...; COMMIT.
  bool BatchesTransaction() const override { return true; }
};

}  // namespace quillfen

#endif  // QUILLFEN_DIALECT_POSTGRES_DIALECT_H_
