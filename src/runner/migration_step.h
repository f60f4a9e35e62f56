// One migration section run as one unit: inside a transaction where the
// database rolls schema changes back (PostgreSQL, SQLite), with the version
// read again under SQLite's per-migration write lock, and with an exact
// report where a failure leaves part of it applied (MySQL, -noTransaction).
#ifndef QUILLFEN_RUNNER_MIGRATION_STEP_H_
#define QUILLFEN_RUNNER_MIGRATION_STEP_H_

#include <memory>
#include <string>
#include <vector>

#include "common/direction.h"
#include "common/status.h"
#include "document/migration.h"
#include "session/mig_interface.h"
#include "session/run_lock.h"

namespace quillfen {

class MigrationStep {
 public:
  // A migration's unit, from Open to Run.
  using Unit = std::unique_ptr<MigrationTransaction>;

  // References must outlive the step; `lock` is the run lock, null for
  // none (a dry run). One step serves a whole pass. With `name_files`, an
  // error that does not name the migration's file gets it in front.
  MigrationStep(MigInterface& db, const RunSafety& safety, RunLock* lock,
                bool name_files)
      : db_(db), safety_(safety), lock_(lock), name_files_(name_files) {}
  MigrationStep(const MigrationStep&) = delete;
  MigrationStep& operator=(const MigrationStep&) = delete;

  // Keeps the run lock (RunLock::KeepAlive) and opens the unit for
  // migration `m` in `direction` (BeginMigration, which may wait for
  // SQLite's write lock). Null when the migration is no longer due:
  // another run has recorded (up) or removed (down) its version since the
  // history was read. Fails with the session's errors.
  Result<Unit> Open(const Migration& m, Direction direction);

  // Runs section `section` of `m`, read from `path` (whose bytes have the
  // SHA-256 `checksum`), in `unit` (Open's, not null), and commits it. On
  // failure the unit is rolled back and the session's error returned, or
  // CommitUnknownReport where a connection broke before a COMMIT was
  // confirmed, or PartialFailureReport where a statement failed and
  // nothing was rolled back.
  Status Run(Unit unit, const std::string& path, const Migration& m,
             const UpDown& section, Direction direction,
             const std::string& checksum);
  // After a Run that failed: true when a statement gave up waiting for a
  // lock while nothing of the migration had taken effect (it ran in a
  // transaction, which was rolled back, or the statement was its first),
  // so that it may be opened and run again.
  bool retriable() const { return retriable_; }

  // What became of the migration of a Run that failed.
  enum class Left {
    kRolledBack,     // its transaction was rolled back: none of it stays
    kNothingRan,     // without a transaction, no statement took effect
    kMayHaveEffect,  // part of it stays, or whether it does is unknown
  };
  Left left() const { return left_; }

 private:
  Status Failed(bool transaction, const SectionRun& run,
                const std::string& path, const Migration& m,
                Direction direction, const Status& error) const;

  MigInterface& db_;
  const RunSafety& safety_;
  RunLock* const lock_;
  bool retriable_ = false;
  Left left_ = Left::kRolledBack;
  const bool name_files_;
};

// Where the statements of a failed migration stay applied.
enum class NoRollback {
  kDatabase,       // MySQL commits every schema change at once
  kNoTransaction,  // the run was told -noTransaction
};

// The error of migration `path` (version `version`, run in `direction`)
// whose step failed with `error` after the steps before it took effect:
// kMigrationFailed, saying what stays applied, whether the version is
// recorded and what to do next (migration_step.cc).
Status PartialFailureReport(const std::string& path, const std::string& version,
                            Direction direction, NoRollback why,
                            const std::vector<SectionStep>& steps,
                            const Status& error);

// The error of migration `path` run in a transaction whose connection broke
// before its COMMIT was confirmed (`error`): kMigrationFailed, saying that it
// may or may not have been committed and that the history table, whose row
// commits with the statements, tells which.
Status CommitUnknownReport(const std::string& path, const std::string& version,
                           Direction direction, const Status& error);

// True when migration `m` runs `section` without a transaction: its
// document says "transaction": false, or the database cannot run the
// section's statements in one (`writer`, SqlWriter::RefusesTransaction).
bool RunsWithoutTransaction(const Migration& m, const UpDown& section,
                            const SqlWriter& writer);

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_MIGRATION_STEP_H_
