// The database session of a run: one per database kind, owning the run's
// one connection (`Db`) and the history table name (`migrationTableName`).
// What it sends is written by its database's SqlWriter (src/sql/).
// Every operation that needs the database fails with a kDatabase Status
// (the server's message) before Init has succeeded or when a statement
// fails; the context lines named below are logged through the session's
// Console before the error is returned.
#ifndef QUILLFEN_SESSION_MIG_INTERFACE_H_
#define QUILLFEN_SESSION_MIG_INTERFACE_H_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/direction.h"
#include "common/secret.h"
#include "common/status.h"
#include "dbclient/connection.h"
#include "document/migration.h"
#include "session/options.h"
#include "session/run_lock.h"
#include "session/schema_inspector.h"
#include "session/section_run.h"
#include "session/statement_trace.h"
#include "session/transactions.h"
#include "sql/sql_writer.h"

namespace quillfen {

// The tables a session keeps beside the migrations' own: the history
// table, its checksum table (SqlWriter::checksumTable()) and the table of
// -lockMode=table's lock (SqlWriter::lockTable()).
enum class CompanionTable { kHistory, kChecksums, kLock };

// One change of the history that runs no migration: a version recorded as
// applied with its checksum (kMark), removed with it (kUnmark), or given
// the checksum of its file as it is now (kRepair).
struct HistoryChange {
  enum class Kind { kMark, kUnmark, kRepair };
  Kind kind;
  std::string version;
  std::string checksum;  // kMark, kRepair
};

// Which of the history table and its checksum table were made.
struct CreatedTables {
  bool history = false;
  bool checksums = false;
};

class MigInterface {
 public:
  virtual ~MigInterface() = default;

  // ---- Connecting ----
  // Opens the connection for `c` with `password` (which is read only
  // during the call), replacing (and closing) an earlier one. With
  // options.wait, an unreachable server is tried again until the time is
  // up (kGaveUpWaiting), saying so once; other failures fail at once.
  virtual Status Init(const Config& c, const Secret& password,
                      const ConnectOptions& options) = 0;
  // Init for a run that only reads: an SQLite file is opened read-only and
  // must exist; PostgreSQL takes a standby too.
  virtual Status InitReadOnly(const Config& c, const Secret& password,
                              const ConnectOptions& options) = 0;
  // What the session writes: bare names before Init, the database's
  // quote and the configured names after.
  virtual const SqlWriter& writer() const = 0;

  // ---- The history ----
  // Creates the history table (failing if it exists) and the checksum
  // table beside it unless that exists; logs "Table Created Successfully.".
  virtual Status CreateMigrationTable() = 0;
  // Creates whichever of the two is missing (-autoCreate), inside the
  // pass's transaction while one is open; says which it made.
  virtual Result<CreatedTables> CreateMissingTables() = 0;
  // Every recorded version, in byte order. On failure logs "<table> table
  // doesn't exists" first.
  virtual Result<std::vector<std::string>> RecordedVersions() = 0;
  // True when `id` is recorded. On failure logs "couldn't able to execute
  // the check version query..." first.
  virtual Result<bool> checkMigrationExecutedForID(const std::string& id) = 0;
  // Asked of the catalogue, so nothing fails or is created when missing.
  virtual Result<bool> HistoryTableExists() = 0;
  virtual Result<bool> ChecksumTableExists() = 0;
  // Every row of the checksum table: version to checksum.
  virtual Result<std::map<std::string, std::string>> RecordedChecksums() = 0;
  // EnsureTable(CompanionTable::kChecksums).
  virtual Result<bool> EnsureChecksumTable() = 0;
  // Creates companion table `which` unless it exists, safely against other
  // runs making it at the same moment; true when this call made it. Fails
  // (kSettings) for names too long for the database.
  virtual Result<bool> EnsureTable(CompanionTable which) = 0;
  // Makes `changes` in one transaction, all or none, waiting for SQLite's
  // write lock as BeginMigration does. Fails with nothing changed.
  virtual Status ChangeHistory(const std::vector<HistoryChange>& changes,
                               const RunSafety& safety) = 0;

  // ---- Running migrations ----
  // Executes section `mig` of `lm` in `updown`: its statements, each
  // printed with the session's prefix, then the history row and its
  // checksum row (`checksum`, the file's SHA-256). Whether a file is due is
  // the caller's decision; an `lm.ID` that reads as 0 is skipped silently.
  // Outside a MigrationTransaction every statement commits on its own.
  virtual SectionRun ProcessNow(const Migration& lm, const UpDown& mig,
                                Direction updown,
                                const std::string& checksum) = 0;
  // Takes the run lock that keeps other runs on the same database and
  // history table out (safety.lock_mode's), waiting up to
  // safety.lock_timeout and saying so once (then kLock).
  virtual Result<std::unique_ptr<RunLock>> LockRun(const RunSafety& safety) = 0;
  // After the guard of a table lock LockRun took has gone: true when the
  // lock row still names this run (its removal failed: the node refuses
  // statements, the connection was lost); fails when the row cannot be
  // read. False for the other locks, which go with the session.
  virtual Result<bool> RunLockRowLeft() = 0;
  // Removes the table lock's row whoever holds it ("unlock"): the owner it
  // named, or nullopt when there was none.
  virtual Result<std::optional<std::string>> RemoveRunLock() = 0;
  // Starts a pass of `shape`, after the run lock and before the history is
  // read. Fails (kUsage) for one transaction where schema changes cannot be
  // rolled back.
  virtual Result<std::unique_ptr<PassTransaction>> BeginPass(
      const RunSafety& safety, const PassShape& shape) = 0;
  // Opens one migration's unit (a transaction where the database rolls
  // schema changes back and safety.transactions), waiting for a lock as
  // LockRun does. The unit must go before the next one is opened.
  virtual Result<std::unique_ptr<MigrationTransaction>> BeginMigration(
      const RunSafety& safety) = 0;

  // ---- Reviewing migrations ----
  // What lint asks of the database, over this connection; it must go
  // before the session does.
  virtual Result<std::unique_ptr<SchemaInspector>> Inspector() = 0;
  // What a rehearsal traced since the last call (PostgreSQL), in running
  // order, versions left empty; always empty elsewhere.
  virtual std::vector<StatementTrace> TakeTrace() = 0;
  // The session's connection, for reading the database's catalogue (the
  // schema's dump); null before Init. The session keeps owning it: it lasts
  // until the next Init or the session's end.
  virtual Connection* CatalogueConnection() = 0;
};

}  // namespace quillfen

#endif  // QUILLFEN_SESSION_MIG_INTERFACE_H_
