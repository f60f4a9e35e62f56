// The database session of a run: one per database kind, owning the run's
// one connection (`Db`) and the history table name (`migrationTableName`).
// What it sends is written by the database's SqlWriter (src/sql/); the
// session connects, executes, keeps the run lock and reads the history.
#ifndef QUILLFEN_DIALECT_MIG_INTERFACE_H_
#define QUILLFEN_DIALECT_MIG_INTERFACE_H_

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/console.h"
#include "common/db_type.h"
#include "common/direction.h"
#include "common/lock_mode.h"
#include "common/status.h"
#include "datatypes/catalogue.h"
#include "dbclient/connection.h"
#include "dialect/schema_inspector.h"
#include "dialect/statement_trace.h"
#include "document/migration.h"
#include "sql/sql_writer.h"

namespace quillfen {

// How a run keeps other runs out and migrations whole.
struct RunSafety {
  // How long LockRun and BeginMigration wait for a lock another run holds
  // (-lockTimeout).
  std::chrono::seconds lock_timeout{60};
  // False with -noTransaction: every statement commits on its own.
  bool transactions = true;
  // -lockMode: the lock LockRun takes.
  LockMode lock_mode = LockMode::kAuto;
  // -lockLease: how long a table lock stays the holder's without being
  // renewed; a waiter may take it over once it has run out.
  std::chrono::seconds lock_lease{600};
  // -dbLockTimeout: how long a migration's statement waits for a lock that
  // other sessions hold before the database gives up on it (0: no limit),
  // sent with each migration: PostgreSQL SET LOCAL lock_timeout in its
  // transaction (SET lock_timeout for one outside a transaction),
  // MySQL lock_wait_timeout and innodb_lock_wait_timeout for the session.
  std::chrono::seconds db_lock_timeout{5};
  // -dbLockRetries: how often the runner tries again a migration that gave
  // up waiting for a lock while nothing of it had taken effect.
  int db_lock_retries = 3;
  // -statementTimeout: how long a migration's statement may run (0: no
  // limit, nothing sent): PostgreSQL statement_timeout, MariaDB
  // max_statement_time, MySQL max_execution_time.
  std::chrono::seconds statement_timeout{0};
  // -noTableCopy (MySQL): each generated ALTER carries the cheapest
  // algorithm the server takes for it on an empty copy of its table
  // (INSTANT, else INPLACE with LOCK=NONE); a change that needs a copy of
  // the table is refused before the table is touched.
  bool no_table_copy = false;
};

// How a session connects.
struct ConnectOptions {
  // -waitTimeout: how long to go on trying while the server cannot be
  // reached or does not accept connections yet; 0 makes one attempt.
  std::chrono::seconds wait{0};
};

// How a pass runs its migrations.
struct PassShape {
  // Nothing is sent: each statement a real run would send for a migration
  // is printed instead, with the session's prefix, transaction statements
  // and history row included. The history is read only.
  bool dry_run = false;
  // The whole pass (both passes of a redo) in one transaction that
  // BeginPass opens and EndPass ends, each migration a savepoint inside
  // it. No COMMIT but EndPass's own can make it permanent, and after each
  // migration the session checks it is still open and still the same one
  // (MigInterface::PassEndedEarly).
  bool one_transaction = false;
  // With one_transaction: EndPass always rolls it back.
  bool rehearsal = false;
};

// What BeginMigration opened for one migration.
struct MigrationUnit {
  // A transaction: the section's statements and its history row commit or
  // roll back together.
  bool transaction = false;
  // A lock that lasts for this migration only (SQLite's write lock), so the
  // history has to be read again under it.
  bool per_migration_lock = false;
  // With a per-migration lock: false when the database shows that no other
  // connection has committed since RecordedVersions read the history, so
  // that reading still holds and need not be repeated.
  bool history_may_have_changed = true;
};

// One statement text of a section that ProcessNow executed, in running
// order. The history row is what decides whether a version counts as
// applied; its checksum row goes before it when a version is recorded and
// after it when one is removed, so that a failure between the two can only
// leave a checksum row without its version, which the next upsert of that
// version replaces.
struct SectionStep {
  enum class Kind { kGenerated, kStoredSql, kChecksumRow, kHistoryRow };
  // kUnknown: the connection broke while the step ran, so whether it took
  // effect is unknown.
  enum class Outcome { kNotRun, kApplied, kFailed, kUnknown };
  Kind kind;
  std::string sql;
  Outcome outcome = Outcome::kNotRun;
  // For a failed (or unknown) step: how many statements of its text
  // completed before the failing one (they stay applied unless a
  // transaction rolls them back).
  size_t statements_completed = 0;
};

// What running one section gave.
struct SectionRun {
  Status status;  // OK, or the first failure
  // Every statement the section was to run, with what became of it (empty
  // when the section was skipped or failed before running anything).
  std::vector<SectionStep> steps;
  // The statement that failed did so because the connection broke while it
  // was in flight: inside a transaction, its COMMIT may or may not have been
  // carried out.
  bool connection_lost = false;
  // The statement that failed gave up waiting for a lock (RunSafety's
  // db_lock_timeout); its message names the sessions that held it.
  bool lock_timeout = false;

  bool ok() const { return status.ok(); }
};

// One migration's unit of work, as BeginMigration opened it: the order
// begin, run, commit is kept here. Going away without Commit rolls the
// transaction back (a failed statement or a lost connection may have ended
// it already; errors are ignored).
class MigrationTransaction {
 public:
  virtual ~MigrationTransaction() = default;
  MigrationTransaction(const MigrationTransaction&) = delete;
  MigrationTransaction& operator=(const MigrationTransaction&) = delete;

  const MigrationUnit& unit() const { return unit_; }

  // Executes section `mig` of `lm` in `updown` inside the unit, as
  // MigInterface::ProcessNow does; at most once.
  virtual SectionRun Run(const Migration& lm, const UpDown& mig,
                         Direction updown, const std::string& checksum) = 0;
  // Commits what Run did. Fails without a successful Run, and with the
  // database's error when COMMIT fails (the transaction is rolled back
  // then). Nothing to send where there is no transaction.
  virtual Status Commit() = 0;

 protected:
  explicit MigrationTransaction(MigrationUnit unit) : unit_(unit) {}

 private:
  MigrationUnit unit_;
};

// The tables a session keeps beside the migrations' own: the history
// table, its checksum table (SqlWriter::checksumTable()) and the table of
// -lockMode=table's lock (SqlWriter::lockTable()).
enum class CompanionTable { kHistory, kChecksums, kLock };

// One change of the history that runs no migration: a version recorded as
// applied with its checksum (kMark), removed with its checksum (kUnmark), or
// given the checksum of its file as it is now (kRepair).
struct HistoryChange {
  enum class Kind { kMark, kUnmark, kRepair };
  Kind kind;
  std::string version;
  std::string checksum;  // kMark, kRepair
};

// Which of the history table and its checksum table CreateMissingTables
// made.
struct CreatedTables {
  bool history = false;
  bool checksums = false;
};

// Every operation that needs the database fails with a kDatabase Status
// (the server's message) before Init has succeeded or when a
// statement fails; context lines named below are logged through the
// session's Console before the error is returned.
class MigInterface {
 public:
  virtual ~MigInterface() = default;

  // Creates the history table (no clause tolerating an existing one) and,
  // unless it exists, the checksum table beside it, on PostgreSQL and SQLite
  // in one transaction; logs "Table Created Successfully.". On MySQL, where
  // each is committed at once, a failure of the second says that the
  // history table was created.
  virtual Status CreateMigrationTable() = 0;
  // Creates the history table and the checksum table beside it where they
  // are missing, leaving those that exist as they are (-autoCreate). On
  // PostgreSQL and SQLite both are made in one transaction, or in the
  // pass's (BeginPass) while that is open, so a rehearsal rolls them back.
  // Logs nothing; says which it made. Fails with the database's error.
  virtual Result<CreatedTables> CreateMissingTables() = 0;
  // Copies the settings (without the password), opens the connection and
  // sets the identifier quote. A second Init replaces (and closes) the
  // first connection. With options.wait, a server that cannot be reached
  // (kUnreachable) is tried again, after pauses growing up to a second,
  // each attempt's connect timeout capped at the time left; the [INFO] line
  // "Waiting up to N seconds for <database> at <address>..." is printed
  // once, and when the time is up it fails (kGaveUpWaiting) with the last
  // attempt's error. Other failures (a refused login, an unknown database,
  // TLS) fail at once.
  virtual Status Init(const Config& c, const ConnectOptions& options) = 0;
  // Executes section `mig` of `lm` in direction `updown`: prints "Executing
  // ID :  <id>", runs the generated statement(s) and the stored SQL (each
  // printed with the session's prefix), then inserts or deletes the history
  // row and its row in the checksum table (up: `checksum`, the file's
  // SHA-256, upserted before the history row; down: deleted after it). Outside
  // a MigrationTransaction every statement commits on its own. Deciding whether
  // to hand a file over (recorded or not, valid version) is the caller's job:
  // no history query is made here. An `lm.ID` that reads as the integer 0
  // (empty, not an integer, all zeros) is skipped silently. The first failing
  // statement ends the section with its error and the history row is left
  // unchanged (earlier statements stay applied). A section with more than one
  // statement-yielding record fails before anything runs, with a message naming
  // the section; an unknown type fails as in SqlWriter::ReturnQuery. A
  // statement that refuses to run inside a transaction block fails with a
  // message that names the way out: inside the migration's transaction
  // -noTransaction, outside it (PostgreSQL runs a text of several statements as
  // one block) a migration of its own.
  virtual SectionRun ProcessNow(const Migration& lm, const UpDown& mig,
                                Direction updown,
                                const std::string& checksum) = 0;

  // Every recorded version, ascending byte order (one query). On failure
  // logs "<table> table doesn't exists" first.
  virtual Result<std::vector<std::string>> RecordedVersions() = 0;
  // True when `id` is recorded. On failure logs "couldn't able to execute
  // the check version query..." first.
  virtual Result<bool> checkMigrationExecutedForID(const std::string& id) = 0;

  // What the session writes: bare names and no index prefix before Init,
  // the database's quote and the configured names after.
  virtual const SqlWriter& writer() const = 0;

  // ---- Safe runs ----
  // Takes the lock that keeps other runs on the same database and history
  // table out until this session's connection closes (the database releases
  // it when the session ends, also for a killed run): PostgreSQL a session
  // advisory lock keyed on DbName and the history table name, polled with
  // pg_try_advisory_lock outside any transaction; MySQL a GET_LOCK named
  // after both; SQLite a lock on the file beside the database named after
  // it with "-quillfen-lock" (the system releases it when the process
  // ends), while BeginMigration still takes the database's own write lock
  // for each migration. While another run holds the lock it prints one
  // [INFO] line naming the lock (once per session) and tries again until
  // safety.lock_timeout has passed, then fails (kLock).
  // That is safety.lock_mode's session lock; its table lock (kTable, and
  // kAuto on a server that replicates writes to peers: a Galera node) is
  // instead a row in SqlWriter::lockTable() (TableLock), made with the
  // table when missing, renewed by BeginMigration and waited for the same
  // way. Under a table lock, or on such a server, a history table without
  // a primary key is named in one [INFO] line.
  virtual Status LockRun(const RunSafety& safety) = 0;
  // Releases the run lock LockRun took, at once: the end of the session
  // releases it too, but a server notices a closed connection only a moment
  // later, and the next run would find it still held. Errors are ignored.
  virtual void UnlockRun() = 0;
  // Removes the table lock's row whoever holds it (the "unlock" action):
  // the owner it named, or nullopt when there was none.
  virtual Result<std::optional<std::string>> RemoveRunLock() = 0;
  // Opens one migration's unit: PostgreSQL "BEGIN" (sent with the
  // statements), SQLite "BEGIN IMMEDIATE" (waiting for the write lock as
  // LockRun waits); no transaction on MySQL, whose schema changes commit at
  // once, nor without transactions. The unit must go before the next one
  // is opened. Under a table lock it first renews the lease when due, and
  // fails (kLock) when the lock is no longer this run's.
  virtual Result<std::unique_ptr<MigrationTransaction>> BeginMigration(
      const RunSafety& safety) = 0;
  // False where schema changes commit at once and cannot be rolled back
  // (MySQL).
  virtual bool RollsBackSchemaChanges() const = 0;
  // Starts a pass of `shape`, after LockRun and before the history is read
  // (so that with one transaction the history is read inside it): opens the
  // pass's transaction (SQLite: BEGIN IMMEDIATE, waiting for the write lock
  // as BeginMigration does; PostgreSQL also makes any transaction begun
  // after a stray COMMIT or ROLLBACK read-only) and guards it against every
  // COMMIT; in a dry run it only prints what would open it. Fails where the
  // database cannot roll schema changes back (MySQL) and one transaction is
  // asked for.
  virtual Status BeginPass(const RunSafety& safety, const PassShape& shape) = 0;
  // Ends the pass BeginPass started: its transaction is committed when
  // `commit` (and it is no rehearsal), else rolled back; a dry run prints
  // the statement instead. Nothing to end without one transaction. Fails
  // with the database's error when the COMMIT fails (nothing is kept then).
  // Before a COMMIT (and before the ROLLBACK that ends a rehearsal which
  // succeeded) it checks that the transaction is still the pass's own: when
  // not, nothing is committed, whatever is open is rolled back, and it fails
  // (kMigrationFailed).
  virtual Status EndPass(bool commit) = 0;
  // True once the pass's transaction was found ended or replaced before
  // EndPass (stored SQL that committed, rolled back or began a transaction,
  // seen after each migration and by EndPass): statements may then have
  // run outside it, in a transaction of their own or as statements that
  // cannot be rolled back, so what the pass did may be partly kept. Stays
  // set after EndPass, until the next BeginPass.
  virtual bool PassEndedEarly() const = 0;

  // ---- Checksums of applied files ----
  // The checksum table is SqlWriter::checksumTable(). Its operations, and
  // RecordedVersions, HistoryTableExists and CreateMigrationTable, fail
  // (kSettings) when its name or the history table's is longer than the
  // database allows for a name (PostgreSQL 63 bytes, MySQL 64 characters),
  // before anything is sent.
  //
  // True when the checksum table exists (asked of the catalogue).
  virtual Result<bool> ChecksumTableExists() = 0;
  // EnsureTable(CompanionTable::kChecksums).
  virtual Result<bool> EnsureChecksumTable() = 0;
  // Creates companion table `which` unless it exists; true when this call
  // created it. Safe against other runs making the same table at the same
  // moment (their first runs against a new database): on PostgreSQL, whose
  // CREATE TABLE (IF NOT EXISTS too) fails for the loser of such a race,
  // the creation runs in a transaction under an advisory lock keyed by the
  // table's name (inside an open transaction, a savepoint of it); on every
  // database a creation that fails while the table then exists counts as
  // made by another run (false). Fails (kSettings) on names too long for
  // the database (as the checksum table's operations do), else with the
  // database's error when the table could not be made.
  virtual Result<bool> EnsureTable(CompanionTable which) = 0;
  // Every row of the checksum table: version to checksum.
  virtual Result<std::map<std::string, std::string>> RecordedChecksums() = 0;
  // Makes `changes` in one transaction, all of them or none (on MySQL too:
  // these are no schema changes), waiting for SQLite's write lock as
  // BeginMigration does. Fails with the database's error, nothing changed.
  virtual Status ChangeHistory(const std::vector<HistoryChange>& changes,
                               const RunSafety& safety) = 0;

  // ---- Reading only ----
  // Init for a run that only reads: an SQLite file is opened read-only and
  // must exist.
  virtual Status InitReadOnly(const Config& c,
                              const ConnectOptions& options) = 0;
  // True when the history table exists (asked of the database's catalogue,
  // so nothing fails or is created when it does not).
  virtual Result<bool> HistoryTableExists() = 0;
  // The session's connection, for reading the database's catalogue (the
  // schema's dump); null before Init. The session keeps owning it: it lasts
  // until the next Init or the session's end.
  virtual Connection* CatalogueConnection() = 0;

  // ---- Reviewing migrations ----
  // What lint asks of the session's database, over its connection; it must
  // go before the session does. Fails before Init.
  virtual Result<std::unique_ptr<SchemaInspector>> Inspector() = 0;
  // A rehearsal on PostgreSQL sends each migration's statements one at a
  // time (stored SQL split as the server would split it, printed as one)
  // and traces each (StatementTrace). Returns what was traced since the
  // last call, in running order, versions left empty, and forgets it.
  // Always empty elsewhere.
  virtual std::vector<StatementTrace> TakeTrace() { return {}; }
};

// A new, uninitialised session for a database type. The catalogue must
// outlive the session.
std::unique_ptr<MigInterface> NewDialect(DbType db_type,
                                         const Catalogue& catalogue,
                                         Console& console);
// NewDialect(db_type) followed by Init(config, options).
Result<std::unique_ptr<MigInterface>> setDB(DbType db_type,
                                            const Config& config,
                                            const Catalogue& catalogue,
                                            Console& console,
                                            const ConnectOptions& options = {});
// The "create" action: connects with setDB and creates the history table
// (CreateMigrationTable; it fails if the table exists). With `if_missing`
// (-autoCreate) it creates only what is missing (CreateMissingTables):
// logging "Table Created Successfully." when it made the history table, and
// otherwise printing an [INFO] line saying that the checksum table was made
// beside the existing history table, or that both exist already. The
// password of `config` is wiped once connected.
Status createMigration(DbType db_type, Config config,
                       const Catalogue& catalogue, Console& console,
                       const ConnectOptions& options = {},
                       bool if_missing = false);
// The "wait" action: connects with setDB, waiting as `options` allow, and
// closes the connection again; the password of `config` is wiped once
// connected. SQLite has no server to wait for: OK at once. Fails as setDB
// does, or (kSettings) without a database name.
Status WaitForDatabase(DbType db_type, Config config,
                       const Catalogue& catalogue, Console& console,
                       const ConnectOptions& options);

}  // namespace quillfen

#endif  // QUILLFEN_DIALECT_MIG_INTERFACE_H_
