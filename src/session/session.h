// What the three sessions share, the MigInterface implementation, by job:
// connecting (session.cc), running a section (section_run.cc), the
// migration's and the pass's transactions (migration_transaction.cc,
// pass_transaction.cc), the history and checksum reads (history.cc), the
// companion tables (companion_tables.cc) and the run lock (run_lock.cc,
// lock_wait.cc). Each database's session (mysql/, postgres/, sqlite/)
// gives its SessionTraits and what differs in code.
#ifndef QUILLFEN_SESSION_SESSION_H_
#define QUILLFEN_SESSION_SESSION_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/console.h"
#include "common/db_type.h"
#include "common/interruption.h"
#include "common/secret.h"
#include "common/status.h"
#include "datatypes/catalogue.h"
#include "dbclient/connection.h"
#include "document/migration.h"
#include "platform/file_lock.h"
#include "session/mig_interface.h"
#include "session/session_traits.h"
#include "session/side_task.h"
#include "session/table_lock.h"
#include "sql/sql_writer.h"

namespace quillfen {

class SqlSession : public MigInterface {
 public:
  // Stops the side task (and its connection) before the session goes.
  ~SqlSession() override;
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
  Result<bool> RunLockRowLeft() override;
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
  // Right after a read-only Init has connected: what to say of the server
  // it reached (PostgreSQL: a standby of a host list, with its replay lag).
  virtual void NoteServer() {}
  // Before LockRun takes the session lock: fails (kRefused) where it would
  // not hold, PostgreSQL's session seen on another server process from one
  // query to the next (a pooler in transaction mode in between).
  virtual Status CheckSessionLock() { return Status::Ok(); }

  // ---- Migrations on a live database (live_session.cc) ----
  // The statements that bound how long a migration's statements wait for
  // locks (safety.db_lock_timeout; 0 lifts every limit) and run
  // (safety.statement_timeout; 0 sets none), inside a migration's
  // transaction (`in_transaction`: for it alone) or for the session; empty
  // where there are none (SQLite, whose waiting is -lockTimeout's).
  virtual Result<std::vector<std::string>> TimeoutStatements(
      const RunSafety& /*safety*/, bool /*in_transaction*/) {
    return std::vector<std::string>{};
  }
  // The sessions that block the session whose server id is `pid`, read
  // while it waits (PostgreSQL's pg_blocking_pids over pg_stat_activity),
  // as a query on the side connection giving per session: its id, user,
  // application, state, transaction start and first 80 characters of its
  // statement; "" where the blockers are asked afterwards (BlockersAfter).
  virtual std::string BlockersQuery(long long /*pid*/) const { return ""; }
  // After a statement of table `table` ("" when unknown) gave up waiting
  // for a lock: the lines naming the sessions that held it, asked on the
  // session's own connection (MariaDB's process list, metadata locks and
  // InnoDB transactions); empty where BlockersQuery serves.
  virtual std::vector<std::string> BlockersAfter(const std::string& /*table*/) {
    return {};
  }
  // The query, on the side connection, of the progress of the statement the
  // session whose server id is `pid` runs, giving one row of words to show
  // after the time ("" for none): PostgreSQL's
  // pg_stat_progress_create_index, MariaDB's process list.
  virtual std::string ProgressQuery(long long /*pid*/) const { return ""; }
  // The progress row ProgressQuery gave, as it follows the time in the
  // line ("" for nothing to add).
  virtual std::string ProgressText(
      const std::vector<std::string>& /*row*/) const {
    return "";
  }
  // Before the statements of section `mig` run outside a transaction (not
  // in a dry run): what must be so first. PostgreSQL drops an invalid index
  // that an interrupted online build of the record's index left behind,
  // printing the statement. Fails (kRefused) when the name is another
  // table's index, or with the database's error.
  virtual CallOutcome BeforeSection(const UpDown& /*mig*/) { return {}; }
  // Before anything of section `mig` is sent (not in a dry run): may change
  // the generated statements among `steps` (MySQL, -noTableCopy: the
  // cheapest algorithm the server takes without a copy), or refuse them
  // (kRefused), nothing run.
  virtual Status AdjustSteps(const UpDown& /*mig*/,
                             std::vector<SectionStep>& /*steps*/) {
    return Status::Ok();
  }
  // After the generated statements of `mig` succeeded, before its history
  // rows: PostgreSQL checks that an online build left a valid index
  // (pg_index.indisvalid), so that none is recorded that is not.
  virtual Status AfterGenerated(const UpDown& /*mig*/) { return Status::Ok(); }
  // The safety of the migration BeginMigration opened last.
  const RunSafety& live() const { return live_; }
  // One line per blocking session, of the rows BlockersQuery gives.
  // `id` names the first column ("pid"), `application` the third.
  static std::vector<std::string> BlockerLines(
      const std::vector<std::vector<std::string>>& rows, std::string_view id,
      std::string_view application);
  // PrintStatement for the sessions' own statements.
  void PrintSent(const std::string& sql) { PrintStatement(sql); }
  // Db->Execute(sql), watched as the migrations' statements are (Watched).
  CallOutcome WatchedExecute(const std::string& sql);

  // Flushes the console before a statement is sent, in a one-transaction
  // pass only every so many statements (session.cc).
  void FlushBeforeSending();

  // The run's connection; null before Init.
  Connection* connection() const { return Db.get(); }
  Console& console() { return console_; }
  // The options Init or InitReadOnly was given, for Open.
  const ConnectOptions& connect_options() const { return connect_options_; }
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
  friend class TableRunLock;

  // A migration's transaction while it is open.
  struct OpenUnit {
    bool begin_deferred = false;  // ... whose BEGIN ProcessNow sends
    // The statements its transaction sends after BEGIN (its timeouts).
    std::vector<std::string> timeouts;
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
  // `steps` one by one (no batch), the generated ones checked by
  // AfterGenerated before the rest.
  CallOutcome RunEach(std::vector<SectionStep>& steps, const UpDown& mig);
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
    // Under a table lock, outside a transaction: the fence naming the
    // migration first.
    bool fence_first = false;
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

  // ---- live_session.cc ----
  // Runs `call` (a statement on Db) while the side task watches it: the
  // blockers sampled (BlockersQuery) and, after 10 seconds and every 10
  // seconds, the line "still running <version>: <n> s" with the progress
  // ProgressQuery reads. A lock wait that ran out (kWaitTimeout) gets the
  // sessions that blocked it added to its message.
  template <typename Call>
  CallOutcome Watched(Call call);
  CallOutcome WatchedBatch(const std::string& sql);
  // Keeps what Watched names: the migration's version and its table.
  void NoteSection(const Migration& lm, const UpDown& mig);
  // The side connection's opener; none for SQLite.
  SideTask::Opener SideOpener();
  // `outcome` of a lock wait that ran out, the blockers named.
  CallOutcome WithBlockers(CallOutcome outcome);
  // Sends the session's timeouts when they are due: once per session where
  // they hold for it, before a migration outside a transaction.
  Status SendSessionTimeouts();

  // ---- fence.cc ----
  // Under a table lock (table_lock_): runs `body` (a section's statements)
  // while the heartbeat renews the lease every quarter of it on a
  // connection of its own; else just runs it.
  CallOutcome WithHeartbeat(const std::function<CallOutcome()>& body);
  // Sends the fence (TableLock::Fence) naming `in_flight` on its own,
  // before statements that cannot be rolled back ("" clears it, inside a
  // transaction before its COMMIT); OK without a table lock.
  CallOutcome SendFence(const std::string& in_flight);
  // "up V" or "down V".
  static std::string InFlight(const std::string& version, Direction updown);
  // ---- statement_cancel.cc ----
  // Lends options' interruption a canceller of the statements Watched
  // runs on Db (taking back one lent before); none without one.
  void LendCanceller(Interruption* interruption);
  // Takes the canceller back, waiting for a cancel in flight.
  void TakeBackCanceller();
  // The failure of a wait that a signal stopped (`doing` says which), or
  // OK while no signal asked the run to stop.
  Status StopRequested(const std::string& doing) const;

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
  // The owner of the table lock LockRun took ("" for none taken).
  std::string table_lock_owner_;
  OpenUnit* unit_ = nullptr;  // of the live MigrationTransaction
  OpenPass* pass_ = nullptr;  // of the live PassTransaction
  // The database file's data version (Connection::FileDataVersion) as of
  // the last history read and this run's own commits since; empty before
  // the read, once another connection committed, and on the servers.
  std::optional<std::uint32_t> history_version_;
  std::vector<StatementTrace> traced_;  // since TakeTrace
  // The run lock on a file beside the database (SessionTraits'
  // run_lock_file), which goes with the session like a server's lock goes
  // with its connection; a RunLock guard releases it earlier.
  FileLock run_file_;
  // The safety of the migration BeginMigration opened last: its timeouts.
  RunSafety live_{};
  bool session_timeouts_sent_ = false;
  std::string version_;  // of the migration ProcessNow runs
  std::string table_;    // ... and the table its record names
  ConnectOptions connect_options_;
  int unflushed_ = 0;  // statements sent since the last FlushBeforeSending
  // The password, kept for the side connection until the session goes.
  Secret side_password_;
  std::unique_ptr<SideTask> side_;  // made on first use
  // The table lock while its RunLock guard lives, which the migrations
  // are fenced with; and its heartbeat, made on first use.
  TableLock* table_lock_ = nullptr;
  std::unique_ptr<SideTask> heartbeat_;
  std::string in_flight_;  // of the migration ProcessNow runs
  // Where a signal asks the run to stop, which has the canceller lent
  // while the session is connected; null for none.
  Interruption* interruption_ = nullptr;
  std::unique_ptr<StatementCanceller> canceller_;
  // A statement of a migration runs (Watched): only such a statement is
  // cancelled, never the session's own reads, rollbacks and releases.
  std::atomic<bool> statement_running_{false};
  std::mutex blockers_mutex_;          // guards blockers_
  std::vector<std::string> blockers_;  // sampled while a statement waits
};

}  // namespace quillfen

#endif  // QUILLFEN_SESSION_SESSION_H_
