// What the three sessions share: connecting, executing a section's
// statements (one by one, or in one text where that saves round trips),
// the history queries, and the waiting for the run lock and the
// per-migration transaction (run_lock.cc), with the checks of a pass's one
// transaction (pass_check.cc), the companion tables made race-safe
// (companion_tables.cc) and the check that a dropped index is the record
// table's own (index_check.cc). Each session (mysql/, postgres/,
// sqlite/) adds its connection, its console prefix and its lock and
// transaction statements; the statements of the migrations come from its
// database's SqlWriter.
#ifndef QUILLFEN_DIALECT_SESSION_H_
#define QUILLFEN_DIALECT_SESSION_H_

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "common/console.h"
#include "common/db_type.h"
#include "common/status.h"
#include "datatypes/catalogue.h"
#include "dbclient/connection.h"
#include "dialect/mig_interface.h"
#include "dialect/side_task.h"
#include "dialect/table_lock.h"
#include "document/migration.h"
#include "sql/mysql_script.h"
#include "sql/sql_writer.h"

namespace quillfen {

// The fixed facts of one session.
struct SessionTraits {
  std::string_view console_prefix;  // "MySQL---"
  DbType db_type;                   // picks the writer and its quote
  std::string_view display_name;    // "MySQL", as messages name it
};

class SqlSession : public MigInterface {
 public:
  // Wipes the password kept for the side connection.
  ~SqlSession() override;
  SqlSession(const SqlSession&) = delete;
  SqlSession& operator=(const SqlSession&) = delete;

  // ---- MigInterface (contracts in mig_interface.h) ----
  Status CreateMigrationTable() override;
  Result<CreatedTables> CreateMissingTables() override;
  Status Init(const Config& c, const ConnectOptions& options) override;
  SectionRun ProcessNow(const Migration& lm, const UpDown& mig,
                        Direction updown, const std::string& checksum) override;
  Result<std::vector<std::string>> RecordedVersions() override;
  Result<bool> checkMigrationExecutedForID(const std::string& id) override;
  const SqlWriter& writer() const override { return *writer_; }
  Status LockRun(const RunSafety& safety) override;
  void UnlockRun() override;
  Result<std::optional<std::string>> RemoveRunLock() override;
  Result<std::unique_ptr<MigrationTransaction>> BeginMigration(
      const RunSafety& safety) override;
  Status BeginPass(const RunSafety& safety, const PassShape& shape) override;
  Status EndPass(bool commit) override;
  bool PassEndedEarly() const override { return pass_ended_; }
  Status InitReadOnly(const Config& c, const ConnectOptions& options) override;
  Result<bool> HistoryTableExists() override;
  Result<bool> ChecksumTableExists() override;
  Result<bool> EnsureChecksumTable() override;
  Result<bool> EnsureTable(CompanionTable which) override;
  Result<std::map<std::string, std::string>> RecordedChecksums() override;
  Status ChangeHistory(const std::vector<HistoryChange>& changes,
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
  // The settings Init copied, without the password (all empty before).
  const Config& settings() const { return localConfig; }

 protected:
  SqlSession(SessionTraits traits, const Catalogue& catalogue,
             Console& console);

  // Opens the connection for settings `c` (read-only: see InitReadOnly),
  // one attempt of at most `connect_timeout` seconds.
  virtual Result<std::unique_ptr<Connection>> Open(
      const Config& c, bool read_only, int connect_timeout) const = 0;
  // Where Open connects for `c`, as the waiting line names it
  // ("db.example:5432").
  virtual std::string Address(const Config& c) const = 0;

  // True when table `table` exists in the database (asked of its catalogue).
  virtual Result<bool> TableExists(const std::string& table) = 0;
  // Where index names are per schema rather than per table (PostgreSQL,
  // SQLite): the table that the index named `index` (as a DROP INDEX names
  // it, unquoted) belongs to, as the database writes its name, and whether
  // that is table `table` as the statements name it; nullopt when no index
  // of that name is found, and always where names are per table (MySQL,
  // whose DROP INDEX names the table).
  struct IndexOwner {
    std::string table;
    bool is_table = false;
  };
  virtual Result<std::optional<IndexOwner>> IndexOwnerOf(
      const std::string& /*index*/, const std::string& /*table*/) {
    return std::optional<IndexOwner>();
  }
  // Called in the transaction that makes the history tables, before them:
  // where the settings name a schema the tables go in (PostgreSQL's
  // -schema), OK when it exists; otherwise `create` makes it, and without
  // it the failure says that it does not exist. OK where there is none.
  virtual Status PrepareSchema(bool /*create*/) { return Status::Ok(); }
  // What a rebuild of table `table` starts from (SqlWriter::Translate),
  // read from the database inside the migration's transaction; only for
  // a database whose writer rebuilds tables (SQLite).
  virtual Result<TableSchema> TableSchemaOf(const RecordTable& /*table*/) {
    return Status(ErrorKind::kDatabase,
                  "this database does not rebuild tables");
  }
  // The query that takes the transaction-level lock under which table
  // `table` is created (EnsureTable); "" where the creation itself is safe
  // against a concurrent one.
  virtual std::string CreateTableLockQuery(const std::string& /*table*/) const {
    return "";
  }

  // ---- Locks, per session ----
  // True when the server replicates every write to peers that take writes
  // too (a Galera node), where a session lock holds on one node only.
  virtual Result<bool> ReplicatesWrites() { return false; }
  // Before LockRun takes the session lock: fails (kRefused) where it would
  // not hold, PostgreSQL's session seen on another server process from one
  // query to the next (a pooler in transaction mode in between).
  virtual Status CheckSessionLock() { return Status::Ok(); }
  // What goes before each read of the table lock's row (TableLock).
  virtual Result<std::string> LockReadPrefix() { return std::string(); }
  // The query that gives the connection's id on the server ("" for none),
  // which a table lock's owner names.
  virtual std::string ConnectionIdQuery() const { return ""; }
  // A query that counts the primary key columns of the history table
  // (which exists).
  virtual std::string HistoryKeyQuery() const = 0;
  // One attempt at the run lock, not waiting: true when it was taken. By
  // default TryRunLockQuery, which answers "1" or "t" when it was.
  virtual Result<bool> TryRunLock();
  // Releases what TryRunLock took; by default with UnlockRunQuery.
  virtual void ReleaseRunLock();
  // The query that tries the run lock once (the servers' session locks).
  virtual std::string TryRunLockQuery() const { return ""; }
  // The query that releases it.
  virtual std::string UnlockRunQuery() const { return ""; }
  // The run lock as the waiting and time-out lines name it.
  virtual std::string RunLockDescription() const { return LockDescription(); }
  // The lock BeginStatement waits for (and, by default, the run lock) as
  // the waiting and time-out lines name it.
  virtual std::string LockDescription() const = 0;
  // The statement that opens a migration's transaction; empty where schema
  // changes cannot be rolled back (MySQL).
  virtual std::string BeginStatement() const = 0;
  // True when BeginStatement takes the database's write lock (SQLite).
  virtual bool BeginTakesWriteLock() const { return false; }
  // The text that opens a pass's one transaction (by default
  // BeginStatement), a setting sent before it, and what undoes that
  // setting once the pass has ended.
  virtual std::string PassSetupStatement() const { return ""; }
  virtual std::string PassBeginStatement() const { return BeginStatement(); }
  virtual std::string PassEndStatement() const { return ""; }
  // A query whose answer tells the pass's transaction from any other
  // (PostgreSQL: its transaction id), asked when the pass begins and after
  // stored SQL; "" where none is asked (SQLite, where the migration's
  // savepoint is found gone instead).
  virtual std::string PassIdentityQuery() const { return ""; }
  // PrintStatement for the sessions' own statements.
  void PrintSent(const std::string& sql) { PrintStatement(sql); }
  // Db->Execute(sql), watched as the migrations' statements are (Watched).
  CallOutcome WatchedExecute(const std::string& sql);
  // One attempt at BeginStatement, not waiting in the client (SQLite's busy
  // timeout is off for it, so the waiting is AwaitLock's and announced):
  // false when another connection holds the lock it needs (kBusy).
  virtual Result<bool> TryBegin();
  // Inside the transaction BeginMigration opened with the write lock: true
  // unless the database shows that no other connection has committed since
  // RecordedVersions last read the history.
  virtual Result<bool> HistoryChangedSinceRead() { return true; }
  // Called once a migration's transaction has committed.
  virtual void MigrationCommitted() {}
  // True when BeginStatement can wait to be sent with the migration's
  // statements, its history row and COMMIT as one text in one round trip
  // (PostgreSQL), instead of each in a round trip of its own.
  virtual bool BatchesTransaction() const { return false; }
  // True when, outside a transaction, a migration's statements and its
  // history and checksum rows can go as one text in one round trip, the
  // database running them in order and stopping at the first failure, each
  // statement still committed on its own but the two rows in a transaction
  // of their own after the last of them (MySQL); false where a text of
  // several statements would run as one transaction block (PostgreSQL) or
  // there is no round trip to save (SQLite).
  virtual bool BatchesStatements() const { return false; }
  // With BatchesStatements: how the server divides stored SQL `sql` into
  // statements, each giving one result, when that is sure; nullopt
  // otherwise. Stored SQL that is not divided goes in a text of its own.
  virtual std::optional<sql::MySqlScript> DivideStoredSql(
      const std::string& sql) const {
    (void)sql;
    return std::nullopt;
  }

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
  // The safety of the migration BeginMigration opened last.
  const RunSafety& live() const { return live_; }
  // After the generated statements of `mig` succeeded, before its history
  // rows: PostgreSQL checks that an online build left a valid index
  // (pg_index.indisvalid), so that none is recorded that is not.
  virtual Status AfterGenerated(const UpDown& /*mig*/) { return Status::Ok(); }
  // One line per blocking session, of the rows BlockersQuery gives.
  // `id` names the first column ("pid"), `application` the third.
  static std::vector<std::string> BlockerLines(
      const std::vector<std::vector<std::string>>& rows, std::string_view id,
      std::string_view application);

  // The run's connection; null before Init.
  Connection* connection() const { return Db.get(); }
  // The failure of an operation called before Init.
  Status NotConnected() const;
  // The history table name Init copied.
  const std::string& historyTable() const { return migrationTableName; }

 private:
  friend class SessionTransaction;
  friend class DryRunTransaction;

  // What opens and closes one migration's unit: BeginStatement and COMMIT,
  // or inside a pass's transaction a savepoint and its release.
  std::string UnitOpen() const;
  std::string UnitClose() const;
  // Fails (kRefused), before anything of the section runs, when section
  // `mig` of `lm` drops an index (a dropIndex record) whose name, derived
  // from the record's columns with this run's index prefix and suffix,
  // belongs to another table than the record's (IndexOwnerOf): the
  // message names the index and the table it belongs to. An index that is
  // not found is left to the DROP INDEX to report.
  Status CheckIndexDrop(const Migration& lm, const UpDown& mig,
                        Direction updown);
  // Prints `sql` as the session prints what it runs (a dry run's lines).
  void PrintStatement(const std::string& sql);
  // The failure of a migration that ended the pass's transaction, when it
  // did (remembered for PassEndedEarly); OK while the transaction BeginPass
  // opened is open, or there is none. With `ask`, also asks the database
  // whether the open transaction is still that one (PassIdentityQuery):
  // stored SQL may have ended it and begun another. Precondition for
  // `ask`: the last statement succeeded (an aborted transaction answers no
  // query; the rollback to the migration's savepoint then tells instead).
  Status PassStillOpen(bool ask = true);
  // The failure PassStillOpen returns, `detail` (the database's error)
  // added in brackets when not empty.
  static Status PassEndedError(const std::string& detail);

  Status InitWith(const Config& c, bool read_only,
                  const ConnectOptions& options);
  // Whether CreateTables makes the history table: whatever exists (its
  // CREATE then fails on an existing one, as "create" has it), only where
  // it is missing, or not at all.
  enum class HistoryCreation { kAlways, kIfMissing, kNever };
  // The one place that makes the history table and the checksum table
  // beside it: the history table as `history` says, then the checksum
  // table where it is missing. Each looks first and creates after, so a
  // creator racing it in between can make its CREATE fail. On PostgreSQL
  // and SQLite both or neither, in a transaction of its own or in the
  // pass's while that is open.
  Result<CreatedTables> CreateTables(HistoryCreation history);
  // Open, tried again as options.wait allows (Init's contract).
  Result<std::unique_ptr<Connection>> OpenWaiting(
      const Config& c, bool read_only, const ConnectOptions& options);
  // Calls `attempt` until it reports the lock taken, for at most
  // safety.lock_timeout, printing the waiting line naming `description`
  // unless `announced` says it was printed already (then sets it).
  template <typename Attempt>
  Status AwaitLock(const RunSafety& safety, const std::string& description,
                   bool& announced, Attempt attempt);
  // LockRun with the table lock.
  Status LockRunWithTable(const RunSafety& safety);
  // The [INFO] line of a history table without a primary key, if it is.
  Status NoteKeylessHistory();
  // Runs history statement `sql`; on failure logs "not able to add version
  // to the existing migration table" and returns the error.
  CallOutcome RecordHistory(const std::string& sql);
  // Runs checksum statement `sql`; on failure logs "not able to update the
  // checksum table <name>" and returns the error.
  CallOutcome RecordChecksum(const std::string& sql);
  // The log line of a failed step of kind `kind` (a history or checksum row).
  void LogRecordFailure(SectionStep::Kind kind);
  // The statements of section `mig` of `lm` in `updown`, in running order
  // (MigInterface::ProcessNow), the checksum and history rows included.
  Result<std::vector<SectionStep>> SectionSteps(const Migration& lm,
                                                const UpDown& mig,
                                                Direction updown,
                                                const std::string& checksum);
  // OK when the names of the history table and of its checksum table fit
  // the database's names (kSettings otherwise).
  Status CheckChecksumTableName() const;
  // The name and the CREATE TABLE statement of companion table `which`.
  std::string CompanionName(CompanionTable which) const;
  std::string CompanionCreate(CompanionTable which) const;
  // The statements that open and close a transaction of history changes.
  std::string HistoryBeginStatement() const;
  // Runs one step of a section and records its outcome in `step`.
  CallOutcome RunStep(SectionStep& step);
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
  // The steps in one text: in the transaction BeginMigration left to be
  // begun here (`transaction`, BatchesTransaction) opened by BEGIN and
  // closed by COMMIT, or without one (BatchesStatements), the history and
  // checksum rows then in a transaction of their own (START TRANSACTION,
  // the rows, COMMIT) after every other statement, so that the two are kept
  // together or not at all. Stored SQL whose number of statements is not
  // known for sure (DivideStoredSql, and always in a transaction) goes
  // with the statements before it, the rows (and COMMIT) in a second text,
  // so that a failure is still told apart as the stored SQL's or a row's.
  // Prints the statement lines execQuery prints, each once its statement
  // is reached. No transaction is left open after a failure or the COMMIT.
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
  // Steps [first, end) as one text framed as `frame` says; records the
  // steps' outcomes.
  CallOutcome RunBatch(std::vector<SectionStep>& steps, size_t first,
                       size_t end, const BatchFrame& frame);
  // After a failure inside the rows' own transaction, which keeps neither:
  // the rows of steps [rows_from, end) not in effect, the one at `failed`
  // (or, for its START TRANSACTION or COMMIT, `end`: the history row)
  // failed, or with a `lost` connection the history row unknown (the
  // COMMIT may have been carried out); logs the failure.
  void RowsNotKept(std::vector<SectionStep>& steps, size_t rows_from,
                   size_t end, size_t failed, bool lost);
  // `outcome` with execQuery's hint when its statement cannot run in a
  // transaction block (the migration's, when `in_transaction`).
  CallOutcome WithTransactionHint(CallOutcome outcome,
                                  bool in_transaction) const;
  // A generated statement or stored SQL run under the rehearsal's trace
  // (statement_trace.cc): printed as execQuery prints it, then sent one
  // statement at a time, each traced.
  CallOutcome TracedStep(SectionStep& step);
  // The trace of a rehearsal on a database that has one; null otherwise.
  std::unique_ptr<StatementTracer> NewTracer();
  // The end of the migration's transaction.
  Status CommitMigration();
  void RollbackMigration();
  // Inside the pass's transaction: rolls back to the migration's savepoint,
  // and notes the pass ended early when there is none.
  void RollbackOpenPass();
  // After a migration of the pass failed: rolls back to its savepoint, so
  // that the transaction answers queries again, and then checks it as
  // PassStillOpen does, asking. Stored SQL may have committed a
  // transaction of its own and failed in the next one.
  void RecheckPassAfterFailure();

  SessionTraits traits_;
  const Catalogue& catalogue_;
  Console& console_;
  std::unique_ptr<SqlWriter> writer_;  // bare names until Init

  std::unique_ptr<Connection> Db;  // the run's one connection, from Init
  std::string migrationTableName;
  Config localConfig;
  std::string bTQ;
  bool in_transaction_ = false;      // a migration's transaction is open
  bool begin_deferred_ = false;      // ... whose BEGIN ProcessNow sends
  bool announced_wait_ = false;      // the write lock's waiting line, printed
  bool announced_run_wait_ = false;  // the run lock's waiting line, printed
  bool run_locked_ = false;          // LockRun took the lock
  std::unique_ptr<TableLock> table_lock_;  // ... which is this row
  PassShape pass_;                         // of the pass BeginPass started
  bool pass_open_ = false;                 // the pass's transaction is open
  std::string pass_identity_;  // PassIdentityQuery's answer when it opened
  bool pass_ended_ = false;    // ... and it was found ended or replaced
  std::unique_ptr<StatementTracer> tracer_;  // of a rehearsal that traces
  std::vector<StatementTrace> traced_;       // ... since TakeTrace
  // The safety of the migration BeginMigration opened last: its timeouts.
  RunSafety live_{};
  bool session_timeouts_sent_ = false;
  // The statements the open migration's transaction sends after BEGIN.
  std::vector<std::string> unit_timeouts_;
  std::string version_;                // of the migration ProcessNow runs
  std::string table_;                  // ... and the table its record names
  std::string password_;               // for the side connection; wiped
  std::unique_ptr<SideTask> side_;     // made on first use
  std::mutex blockers_mutex_;          // guards blockers_
  std::vector<std::string> blockers_;  // sampled while a statement waits
};

}  // namespace quillfen

#endif  // QUILLFEN_DIALECT_SESSION_H_
