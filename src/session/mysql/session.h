// The MySQL / MariaDB session: no transactions (its schema changes commit
// at once), a migration's statements and history row in one text, a
// GET_LOCK run lock, and history reads that wait for a Galera node to
// catch up.
#ifndef QUILLFEN_SESSION_MYSQL_SESSION_H_
#define QUILLFEN_SESSION_MYSQL_SESSION_H_

#include <optional>
#include <string>

#include "session/session.h"

namespace quillfen {

class MySQLStruct : public SqlSession {
 public:
  // The catalogue and console must outlive the session.
  MySQLStruct(const Catalogue& catalogue, Console& console);

  // Where Init connects for settings `c`: DbHostname (a host written as
  // host:port brings its own port, which wins), DbPort (empty: 3306),
  // DbUsername, DbName; the password is the caller's to add.
  static ConnectParams ConnectParamsFor(const Config& c);

  // The GET_LOCK name of the run lock for database `db` and history table
  // `table`: "quillfen:<db>:<table>", or, when that would exceed MySQL's 64
  // characters or either name holds a ":", "quillfen:" and 16 hex digits
  // of a hash of both names.
  static std::string RunLockName(const std::string& db,
                                 const std::string& table);

 protected:
  Result<std::unique_ptr<Connection>> Open(const Config& c,
                                           const Secret& password,
                                           bool read_only,
                                           int connect_timeout) const override;
  std::string Address(const Config& c) const override;
  // Looked up in information_schema.tables of the current database, the
  // name compared exactly.
  Result<bool> TableExists(const std::string& table) override;
  std::string HistoryKeyQuery() const override;
  // @@wsrep_on, asked once.
  Result<bool> ReplicatesWrites() override;
  // On a Galera node, with wsrep_sync_wait = 1 for the read.
  Status ReadAfterPeers(
      const std::function<Status(FailureKind*)>& read) override;
  Result<std::string> LockReadPrefix() override;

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

 private:
  std::optional<bool> galera_;   // ReplicatesWrites, once asked
  std::optional<bool> mariadb_;  // the server is MariaDB, once asked
};

}  // namespace quillfen

#endif  // QUILLFEN_SESSION_MYSQL_SESSION_H_
