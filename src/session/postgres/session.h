// The PostgreSQL session: one transaction per migration sent as one text,
// an advisory run lock, host and port lists.
#ifndef QUILLFEN_SESSION_POSTGRES_SESSION_H_
#define QUILLFEN_SESSION_POSTGRES_SESSION_H_

#include <cstdint>
#include <string>

#include "session/session.h"

namespace quillfen {

class PostgresStruct : public SqlSession {
 public:
  // The catalogue and console must outlive the session.
  PostgresStruct(const Catalogue& catalogue, Console& console);

  // Where Init connects for settings `c`: DbHostname (a host written as
  // host:port brings its own port, which wins), DbPort (empty: 5432),
  // DbUsername, DbName, TLS as SslMode says and the URL's libpq options;
  // the password is the caller's to add.
  static ConnectParams ConnectParamsFor(const Config& c);

  // The advisory lock key of the run lock for database `db`, history
  // table `table` and run schema `schema` ("" for none): a 64-bit hash of
  // the names, so that two schemas' runs never wait for each other.
  static int64_t RunLockKey(const std::string& db, const std::string& table,
                            const std::string& schema = "");

  // The advisory lock key under which table `table` is created: a 64-bit
  // hash of its name, apart from every run lock's key.
  static int64_t CreateTableKey(const std::string& table);

 protected:
  Result<std::unique_ptr<Connection>> Open(const Config& c,
                                           const Secret& password,
                                           bool read_only,
                                           int connect_timeout) const override;
  std::string Address(const Config& c) const override;
  // to_regclass of the quoted name, in the run's schema when there is one:
  // the table as the history statements find it.
  Result<bool> TableExists(const std::string& table) override;
  std::string HistoryKeyQuery() const override;
  Status PrepareSchema(bool create) override;
  // With a host list, where no server took writes (standby.cc): an [INFO]
  // line names the standby read and its replay lag.
  void NoteServer() override;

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
  // The quoted `table`, after the quoted run schema and "." when there is
  // one.
  std::string OwnTableName(const std::string& table) const;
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

#endif  // QUILLFEN_SESSION_POSTGRES_SESSION_H_
