// What the three dialects share: the statement builders whose text is the
// same everywhere, the index-name rule, the translation of a section into
// statements, the type conversion, the history-table operations, and the
// waiting for the run lock and the per-migration transaction (run_lock.cc).
// Each dialect (mysql/, postgres/, sqlite/) adds its connection, its quote,
// its console prefix, its type table, the statements its grammar writes
// differently and its lock and transaction statements.
//
// Names that go into statements: ReturnQuery quotes every table and column
// name with the dialect's quote (a quote inside a name doubled) once Init
// has run; before that, as in the generator's direct-SQL storage, names are
// bare and the index prefix and suffix empty.
#ifndef QUILLFEN_DIALECT_DIALECT_H_
#define QUILLFEN_DIALECT_DIALECT_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/status.h"
#include "datatypes/catalogue.h"
#include "dbclient/connection.h"
#include "dialect/mig_interface.h"
#include "common/config.h"
#include "document/migration.h"

namespace quillfen {

// The fixed facts of one dialect.
struct DialectTraits {
  std::string_view console_prefix;  // "MySQL---"
  std::string_view quote;           // identifier quote, set by Init
  const TypeTable* types;           // dataTypeConversion's table
  bool backslash_escapes;           // "\" escapes inside text literals
};

// A column text and its canonical type, for the add-column builders.
struct ColumnDef {
  std::string column;
  std::string dataType;
};

class SqlDialect : public MigInterface {
 public:
  SqlDialect(const SqlDialect&) = delete;
  SqlDialect& operator=(const SqlDialect&) = delete;

  // ---- MigInterface (contracts in mig_interface.h) ----
  Status CreateMigrationTable() override;
  Result<std::string> GetLastMigrationNo() override;
  Status Init(const Config& c) override;
  Status ProcessNow(const Migration& lm, const UpDown& mig,
                    Direction updown) override;
  Result<std::vector<std::string>> RecordedVersions() override;
  Result<bool> checkMigrationExecutedForID(const std::string& id) override;
  Result<std::vector<std::string>> ReturnQuery(
      const UpDown& mig) const override;
  Status LockRun(const RunSafety& safety) override;
  void UnlockRun() override;
  Result<MigrationUnit> BeginMigration(const RunSafety& safety) override;
  Status CommitMigration() override;
  void RollbackMigration() override;
  const std::vector<SectionStep>& LastSteps() const override { return steps_; }
  bool ConnectionLost() const override;
  Status InitReadOnly(const Config& c) override;

  // ---- Statement builders ----
  // They only build text: arguments are used exactly as given (names come
  // quoted from ReturnQuery, column texts with their trailing blank, types
  // canonical); nothing is trimmed or checked, no closing semicolon.

  // "CREATE TABLE " tableName " (" definitions joined with "," ")"
  std::string createTable(const std::string& tableName,
                          const std::vector<std::string>& fieldDataType) const;
  // "DROP TABLE " tableName
  std::string dropTable(const std::string& tableName) const;
  // "ALTER TABLE " tableName " ADD " columnName " " dataType
  std::string addColumn(const std::string& tableName,
                        const std::string& columnName,
                        const std::string& dataType) const;
  // "ALTER TABLE " tableName " DROP " columnName
  std::string dropColumn(const std::string& tableName,
                         const std::string& columnName) const;
  // "CREATE " indexType upper-cased " INDEX " name " ON " tableName "( "
  // the column texts in the given order joined with "," " )". The name is
  // indexName(field); `field` is not reordered.
  std::string addIndex(const std::string& tableName,
                       const std::string& indexType,
                       const std::vector<std::string>& field) const;
  // Drops the index addIndex(tableName, any type, field) created; a typed
  // drop names the index like an untyped one.
  virtual std::string dropIndex(
      const std::string& tableName, const std::string& indexType,
      const std::vector<std::string>& field) const = 0;
  virtual std::string renameTable(const std::string& oldTableName,
                                  const std::string& newTableName) const = 0;
  // Every column of one add-column / drop-column record, as the statements
  // to run in order. One column gives exactly addColumn / dropColumn.
  virtual std::vector<std::string> addColumns(
      const std::string& tableName,
      const std::vector<ColumnDef>& columns) const = 0;
  virtual std::vector<std::string> dropColumns(
      const std::string& tableName,
      const std::vector<std::string>& columns) const = 0;

  // The index name of the column texts `field` with the configured prefix
  // and suffix (sql::IndexName), as it stands in statements
  // (sql::IndexNameInStatement).
  std::string indexName(const std::vector<std::string>& field) const;

  // The canonical type of `dt` in this dialect's table (ConvertDataType).
  Result<std::string> dataTypeConversion(const std::string& dt) const;

  // ---- History table ----
  enum class History { kCreate, kLast, kAll, kCheck, kInsert, kDelete };
  // The history statement `which`, with the table name and "version" in
  // this dialect's quote (a quote inside doubled) and `version` as a text
  // literal (kCheck, kInsert, kDelete). For the MySQL quote, the default
  // table and version 20150217103000:
  //   CREATE TABLE `schema_migrations` (`version` VARCHAR(15))
  //   SELECT max(`version`) FROM `schema_migrations`
  //   SELECT `version` FROM `schema_migrations`
  //   SELECT `version` FROM `schema_migrations` WHERE
  //   `version`='20150217103000' INSERT INTO `schema_migrations`(`version`)
  //   VALUES ('20150217103000') DELETE FROM `schema_migrations` WHERE
  //   `version`='20150217103000'
  std::string historyStatement(History which,
                               const std::string& version = "") const;

  // ---- Execution steps used by ProcessNow ----
  // Runs stored SQL through execQuery, unchanged.
  Status directSQL(const std::string& query);
  // Prints the console prefix immediately followed by `query`, then runs
  // the whole text (never split). Returns the server's error (Report::kLog).
  Status execQuery(const std::string& query);

  // The identifier quote; empty until Init.
  const std::string& quote() const { return bTQ; }
  // The settings Init copied (all empty before).
  const Config& settings() const { return localConfig; }

 protected:
  SqlDialect(DialectTraits traits, Console& console);

  // Opens the connection for settings `c` (read-only: see InitReadOnly).
  virtual Result<std::unique_ptr<Connection>> Open(const Config& c,
                                                   bool read_only) const = 0;

  // ---- Locks, per dialect ----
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
  // history row can go as one text in one round trip, the database running
  // them in order and stopping at the first failure, each statement still
  // committed on its own (MySQL); false where a text of several statements
  // would run as one transaction block (PostgreSQL) or there is no round
  // trip to save (SQLite).
  virtual bool BatchesStatements() const { return false; }

  // The run's connection; null before Init.
  Connection* connection() const { return Db.get(); }
  // The failure of an operation called before Init.
  Status NotConnected() const;
  // The history table name Init copied.
  const std::string& historyTable() const { return migrationTableName; }

  // "ALTER TABLE " tableName " " clauses joined with ", ": the one-statement
  // form of several column changes.
  std::vector<std::string> JoinedColumnClauses(
      const std::string& tableName, const std::vector<ColumnDef>& add,
      const std::vector<std::string>& drop) const;

 private:
  // ReturnQuery, naming the section in its error ("up", "down" or "").
  Result<std::vector<std::string>> Translate(const UpDown& mig,
                                             std::string_view section) const;
  std::string Name(std::string_view name) const;  // quoted with bTQ
  Status InitWith(const Config& c, bool read_only);
  // Calls `attempt` until it reports the lock taken, for at most
  // safety.lock_timeout, printing the waiting line naming `description`
  // unless `announced` says it was printed already (then sets it).
  template <typename Attempt>
  Status AwaitLock(const RunSafety& safety, const std::string& description,
                   bool& announced, Attempt attempt);
  // Runs history statement `sql`; on failure logs "not able to add version
  // to the existing migration table" and returns the error.
  Status RecordHistory(const std::string& sql);
  // Runs one step of ProcessNow and records its outcome.
  Status RunStep(SectionStep& step);
  // ProcessNow's steps in one text: in the transaction BeginMigration left
  // to be begun here (`transaction`, BatchesTransaction) opened by BEGIN and
  // closed by COMMIT, or without one (BatchesStatements). With stored SQL
  // (whose number of statements only the server knows) the history row
  // (and COMMIT) go in a second text, so that a failure is still told apart
  // as the stored SQL's or the history row's. Prints the statement lines
  // execQuery prints, each once its statement is reached. No transaction is
  // left open after a failure or the COMMIT.
  Status RunBatched(bool transaction);
  // Steps [first, end) as one text, opened with BeginStatement when `begin`
  // and closed with COMMIT when `commit`; records the steps' outcomes.
  Status RunBatch(size_t first, size_t end, bool begin, bool commit);
  // `s` with execQuery's hint when its statement cannot run in a
  // transaction block (the migration's, when `in_transaction`).
  Status WithTransactionHint(Status s, bool in_transaction) const;

  DialectTraits traits_;
  Console& console_;

  std::unique_ptr<Connection> Db;  // the run's one connection, from Init
  std::string migrationTableName;
  Config localConfig;
  std::string bTQ;
  std::vector<SectionStep> steps_;  // of the last ProcessNow
  bool in_transaction_ = false;     // BeginMigration opened one
  bool begin_deferred_ = false;     // ... whose BEGIN ProcessNow sends
  bool announced_wait_ = false;     // the write lock's waiting line, printed
  bool announced_run_wait_ = false;  // the run lock's waiting line, printed
  bool run_locked_ = false;         // LockRun took the lock
};

}  // namespace quillfen

#endif  // QUILLFEN_DIALECT_DIALECT_H_
