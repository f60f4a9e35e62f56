// What the three sessions share, the MigInterface implementation, by job:
// connecting (session.cc), running a section (section_run.cc), the
// migration's and the pass's transactions (migration_transaction.cc,
// pass_transaction.cc), the history and checksum reads (history.cc), the
// companion tables (companion_tables.cc) and the run lock (run_lock.cc,
// lock_wait.cc). Each database's session (mysql/, postgres/, sqlite/)
// gives its SessionTraits and what differs in code.
#ifndef QUILLFEN_SESSION_SESSION_H_
#define QUILLFEN_SESSION_SESSION_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/console.h"
#include "common/db_type.h"
#include "common/secret.h"
#include "common/status.h"
#include "datatypes/catalogue.h"
#include "dbclient/connection.h"
#include "document/migration.h"
#include "platform/file_lock.h"
#include "session/mig_interface.h"
#include "session/session_traits.h"
#include "sql/sql_writer.h"

namespace quillfen {

class SqlSession : public MigInterface {
 public:
  SqlSession(const SqlSession&) = delete;
  SqlSession& operator=(const SqlSession&) = delete;

  // ---- MigInterface (contracts in mig_interface.h) ----
  Status Init(const Config& c, const Secret& password,
              const ConnectOptions& options) override;
  Status InitReadOnly(const Config& c, const Secret& password,
                      const ConnectOptions& options) override;
  const SqlWriter& writer() const override { return *writer_; }
  Status CreateMigrationTable() override;
  Result<CreatedTables> CreateMissingTables() override;
  Result<std::vector<std::string>> RecordedVersions() override;
  Result<bool> checkMigrationExecutedForID(const std::string& id) override;
  Result<bool> HistoryTableExists() override;
  Result<bool> ChecksumTableExists() override;
  Result<std::map<std::string, std::string>> RecordedChecksums() override;
  Result<bool> EnsureChecksumTable() override;
  Result<bool> EnsureTable(CompanionTable which) override;
  Status ChangeHistory(const std::vector<HistoryChange>& changes,
                       const RunSafety& safety) override;
  SectionRun ProcessNow(const Migration& lm, const UpDown& mig,
                        Direction updown, const std::string& checksum) override;
  Result<std::unique_ptr<RunLock>> LockRun(const RunSafety& safety) override;
  Result<std::optional<std::string>> RemoveRunLock() override;
  Result<std::unique_ptr<PassTransaction>> BeginPass(
      const RunSafety& safety, const PassShape& shape) override;
  Result<std::unique_ptr<MigrationTransaction>> BeginMigration(
      const RunSafety& safety) override;
  Result<std::unique_ptr<SchemaInspector>> Inspector() override;
  std::vector<StatementTrace> TakeTrace() override;
  Connection* CatalogueConnection() override { return Db.get(); }

  // Prints the console prefix immediately followed by `query`, then runs
  // the whole text (never split). Returns the server's error (kDatabase).
  CallOutcome execQuery(const std::string& query);
  // Runs stored SQL through execQuery, unchanged.
  CallOutcome directSQL(const std::string& query);

  // The identifier quote; empty until Init.
  const std::string& quote() const { return bTQ; }
  // The settings Init copied (all empty before).
  const Config& settings() const { return localConfig; }

 protected:
  // `traits`, the catalogue and the console must outlive the session.
  SqlSession(const SessionTraits& traits, const Catalogue& catalogue,
             Console& console);

  // ---- What differs between databases ----
  // Opens a connection for `c` (read-only: see InitReadOnly), one attempt
  // of at most `connect_timeout` seconds.
  virtual Result<std::unique_ptr<Connection>> Open(
      const Config& c, const Secret& password, bool read_only,
      int connect_timeout) const = 0;
  // Where Open connects for `c`, as the waiting line names it.
  virtual std::string Address(const Config& c) const = 0;
  // True when table `table` exists (asked of the database's catalogue).
  virtual Result<bool> TableExists(const std::string& table) = 0;
  // A query that counts the primary key columns of the history table.
  virtual std::string HistoryKeyQuery() const = 0;
  // True when the server replicates every write to peers that take writes
  // too (a Galera node), where a session lock holds on one node only.
  virtual Result<bool> ReplicatesWrites() { return false; }
  // Runs the history read `read` so that it sees what the server's peers
  // committed before it; `read` says why it failed in its argument.
  virtual Status ReadAfterPeers(
      const std::function<Status(FailureKind*)>& read) {
    FailureKind failure = FailureKind::kNone;
    return read(&failure);
  }
  // What goes before each read of the table lock's row (TableLock), so
  // that it too sees what the peers committed.
  virtual Result<std::string> LockReadPrefix() { return std::string(); }
  // Where the settings name the run's own schema: OK when it exists, else
  // with `create` makes it (in the caller's transaction), else fails
  // (kSettings) naming it. Called before the history tables are made.
  virtual Status PrepareSchema(bool /*create*/) { return Status::Ok(); }

  // The run's connection; null before Init.
  Connection* connection() const { return Db.get(); }
  // The failure of an operation called before Init.
  Status NotConnected() const;
  // The history table name Init copied.
  const std::string& historyTable() const { return migrationTableName; }

 private:
  friend class SessionTransaction;
  friend class DryRunTransaction;
  friend class SessionPass;
  friend class ServerRunLock;
  friend class FileRunLock;

  // A migration's transaction while it is open.
  struct OpenUnit {
    bool begin_deferred = false;  // ... whose BEGIN ProcessNow sends
  };
  // The pass BeginPass started, while its PassTransaction lives and has
  // not ended.
  struct OpenPass {
    PassShape shape;
    bool open = false;     // its one transaction is open
    std::string identity;  // traits_.pass_identity's answer when it opened
    bool ended_early = false;
    std::unique_ptr<StatementTracer> tracer;  // of a rehearsal that traces
  };

  // ---- session.cc ----
  Status InitWith(const Config& c, const Secret& password, bool read_only,
                  const ConnectOptions& options);
  Result<std::unique_ptr<Connection>> OpenWaiting(
      const Config& c, const Secret& password, bool read_only,
      const ConnectOptions& options);
  // Prints `sql` as the session prints what it runs (a dry run's lines).
  void PrintStatement(const std::string& sql);
  PassShape pass_shape() const { return pass_ ? pass_->shape : PassShape{}; }
  bool pass_open() const { return pass_ != nullptr && pass_->open; }

  // ---- section_run.cc ----
  Result<std::vector<SectionStep>> SectionSteps(const Migration& lm,
                                                const UpDown& mig,
                                                Direction updown,
                                                const std::string& checksum);
  CallOutcome RunStep(SectionStep& step);
  // What a rebuild of table `table` starts from (traits' table_schema).
  Result<TableSchema> TableSchemaOf(const RecordTable& table);
  // ---- section_batch.cc ----
  CallOutcome RunBatched(std::vector<SectionStep>& steps, bool transaction);
  // How RunBatch frames its steps.
  struct BatchFrame {
    bool begin = false;   // opened with UnitOpen
    bool commit = false;  // closed with UnitClose
    // The history and checksum rows among the steps go in a transaction of
    // their own, after the other steps.
    bool rows_transaction = false;
    // The stored SQL's statements when known; otherwise it is the last
    // step of the text and owns every result left.
    std::optional<sql::MySqlScript> stored = std::nullopt;
  };
  CallOutcome RunBatch(std::vector<SectionStep>& steps, size_t first,
                       size_t end, const BatchFrame& frame);
  void RowsNotKept(std::vector<SectionStep>& steps, size_t rows_from,
                   size_t end, size_t failed, bool lost);
  CallOutcome WithTransactionHint(CallOutcome outcome,
                                  bool in_transaction) const;
  CallOutcome RecordHistory(const std::string& sql);
  CallOutcome RecordChecksum(const std::string& sql);
  void LogRecordFailure(SectionStep::Kind kind);
  // index_check.cc: a dropped index must be the record's table's own.
  Status CheckIndexDrop(const Migration& lm, const UpDown& mig,
                        Direction updown);
  // statement_trace.cc
  CallOutcome TracedStep(SectionStep& step);
  std::unique_ptr<StatementTracer> NewTracer();

  // ---- migration_transaction.cc ----
  std::string UnitOpen() const;
  std::string UnitClose() const;
  Result<bool> TryBegin();
  bool HistoryChangedSinceRead();
  Status CommitMigration(OpenUnit& unit);
  void RollbackMigration(OpenUnit& unit);

  // ---- pass_transaction.cc ----
  Status StartPass(OpenPass& pass, const RunSafety& safety);
  Status EndPass(OpenPass& pass, bool commit);
  Status PassStillOpen(bool ask = true);
  static Status PassEndedError(const std::string& detail);
  void RollbackOpenPass();
  void RecheckPassAfterFailure();

  // ---- history.cc ----
  enum class HistoryCreation { kAlways, kIfMissing, kNever };
  Result<CreatedTables> CreateTables(HistoryCreation history);
  Status CheckChecksumTableName() const;
  std::string HistoryBeginStatement() const;
  // The error of a failed history read (`failure` saying why).
  Status HistoryReadError(const Status& error, FailureKind failure);

  // ---- companion_tables.cc ----
  std::string CompanionName(CompanionTable which) const;
  std::string CompanionCreate(CompanionTable which) const;

  // ---- run_lock.cc, lock_wait.cc ----
  LockNames Names() const;
  Result<std::unique_ptr<RunLock>> LockRunWithTable(const RunSafety& safety);
  Result<std::unique_ptr<RunLock>> LockRunWithSession(const RunSafety& safety);
  Status NoteKeylessHistory();
  // Calls `attempt` until it reports the lock taken, for at most
  // safety.lock_timeout, printing the waiting line naming `description`
  // unless `announced` says it was printed already (then sets it).
  Status AwaitLock(const RunSafety& safety, const std::string& description,
                   bool& announced,
                   const std::function<Result<bool>()>& attempt);

  const SessionTraits& traits_;
  const DbFacts& facts_;
  const Catalogue& catalogue_;
  Console& console_;
  std::unique_ptr<SqlWriter> writer_;  // bare names until Init

  std::unique_ptr<Connection> Db;  // the run's one connection, from Init
  std::string migrationTableName;
  Config localConfig;
  std::string bTQ;
  bool announced_wait_ = false;      // the write lock's waiting line, printed
  bool announced_run_wait_ = false;  // the run lock's waiting line, printed
  OpenUnit* unit_ = nullptr;         // of the live MigrationTransaction
  OpenPass* pass_ = nullptr;         // of the live PassTransaction
  // The database file's data version (Connection::FileDataVersion) as of
  // the last history read and this run's own commits since; empty before
  // the read, once another connection committed, and on the servers.
  std::optional<std::uint32_t> history_version_;
  std::vector<StatementTrace> traced_;  // since TakeTrace
  // The run lock on a file beside the database (SessionTraits'
  // run_lock_file), which goes with the session like a server's lock goes
  // with its connection; a RunLock guard releases it earlier.
  FileLock run_file_;
};

}  // namespace quillfen

#endif  // QUILLFEN_SESSION_SESSION_H_
