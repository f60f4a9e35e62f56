// The MySQL / MariaDB session: console prefix "MySQL---", a GET_LOCK run
// lock, no transactions (its schema changes commit at once), a migration's
// statements and its history and checksum rows in one text, the rows in a
// transaction of their own.
#ifndef QUILLFEN_DIALECT_MYSQL_DIALECT_H_
#define QUILLFEN_DIALECT_MYSQL_DIALECT_H_

#include <optional>

#include "dialect/session.h"

namespace quillfen {

class MySQLStruct : public SqlSession {
 public:
  // The catalogue and console must outlive the session.
  MySQLStruct(const Catalogue& catalogue, Console& console);

  // Where Init connects for settings `c`: DbHostname (a host written as
  // host:port brings its own port, which wins), DbPort (empty: 3306),
  // DbUsername, DbPassword, DbName.
  static ConnectParams ConnectParamsFor(const Config& c);

  // The GET_LOCK name of the run lock for database `db` and history table
  // `table`: "quillfen:<db>:<table>", or, when that would exceed MySQL's 64
  // characters or either name holds a ":", "quillfen:" and 16 hex digits
  // of a hash of both names.
  static std::string RunLockName(const std::string& db,
                                 const std::string& table);

  bool RollsBackSchemaChanges() const override { return false; }
  // Looked up in information_schema.tables of the current database, the
  // name compared exactly.
  Result<bool> TableExists(const std::string& table) override;
  // On a Galera node each history read waits until the node has applied
  // every write the cluster committed before it (wsrep_sync_wait = 1 for
  // the read, the session's own value restored after), so a run sees what
  // a run through another node just recorded; a wait that times out is an
  // error, never a stale answer.
  Result<std::vector<std::string>> RecordedVersions() override;
  Result<std::map<std::string, std::string>> RecordedChecksums() override;

 protected:
  // @@wsrep_on, asked once; a server without Galera knows no such variable
  // (error 1193), and one built with it but not in a cluster says 0.
  Result<bool> ReplicatesWrites() override;
  // On a Galera node the read waits until the node has applied every write
  // the cluster committed before it: a row that a run through another node
  // has just released may not be gone here yet.
  Result<std::string> LockReadPrefix() override;
  std::string ConnectionIdQuery() const override {
    return "SELECT CONNECTION_ID()";
  }
  std::string HistoryKeyQuery() const override;
  Result<std::unique_ptr<Connection>> Open(const Config& c, bool read_only,
                                           int connect_timeout) const override;
  std::string Address(const Config& c) const override;
  // "SELECT GET_LOCK('<RunLockName>', 0)"
  std::string TryRunLockQuery() const override;
  // "SELECT RELEASE_LOCK('<RunLockName>')"
  std::string UnlockRunQuery() const override;
  std::string LockDescription() const override;
  // Empty: MySQL commits every schema change at once.
  std::string BeginStatement() const override { return ""; }
  // A text of several statements runs them in order, each committed on its
  // own, and stops at the first failure.
  bool BatchesStatements() const override { return true; }
  // ---- A live database (mysql/live.cc) ----
  // SET SESSION lock_wait_timeout and innodb_lock_wait_timeout (the most
  // each takes for no limit), and max_statement_time (MariaDB) or
  // max_execution_time (MySQL) when a statement timeout is asked for.
  Result<std::vector<std::string>> TimeoutStatements(
      const RunSafety& safety, bool in_transaction) override;
  // The holders of metadata locks on `table` (information_schema's
  // METADATA_LOCK_INFO, a plugin), with their process list rows and
  // InnoDB transactions; without the plugin, the sessions with an open
  // InnoDB transaction, said to be so.
  std::vector<std::string> BlockersAfter(const std::string& table) override;
  // -noTableCopy: the generated ALTER gets the cheapest algorithm the
  // server takes for it on an empty copy of its table
  // (SchemaInspector::ProbeWithoutCopy); one it takes none for is refused
  // before the table is touched, and so, on a Galera cluster, before the
  // ALTER's total order isolation stalls any node. An online index record
  // already says ALGORITHM=INPLACE, LOCK=NONE.
  Status AdjustSteps(const UpDown& mig,
                     std::vector<SectionStep>& steps) override;
  // The process list's progress of the statement.
  std::string ProgressQuery(long long pid) const override;
  std::string ProgressText(const std::vector<std::string>& row) const override;
  // sql::DivideMySqlScript.
  std::optional<sql::MySqlScript> DivideStoredSql(
      const std::string& sql) const override {
    return sql::DivideMySqlScript(sql);
  }

 private:
  // Runs `read` with the session's wsrep_sync_wait at 1 on a Galera node.
  template <typename Read>
  auto WithSyncWait(Read read) -> decltype(read());

  std::optional<bool> galera_;   // ReplicatesWrites, once asked
  std::optional<bool> mariadb_;  // the server is MariaDB, once asked
};

}  // namespace quillfen

#endif  // QUILLFEN_DIALECT_MYSQL_DIALECT_H_
