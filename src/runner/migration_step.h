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
#include "dialect/mig_interface.h"
#include "document/migration.h"

namespace quillfen {

class MigrationStep {
 public:
  // References must outlive the step. One step serves a whole pass.
  MigrationStep(MigInterface& db, const RunSafety& safety)
      : db_(db), safety_(safety) {}
  MigrationStep(const MigrationStep&) = delete;
  MigrationStep& operator=(const MigrationStep&) = delete;

  // Opens the unit for migration `m` in `direction`: BeginMigration, which
  // may wait for SQLite's write lock. Where that lock lasts for this
  // migration only and another connection may have committed since the
  // history was read, asks the history again under it and returns false
  // (the unit closed again) when another run has meanwhile recorded (up) or
  // removed (down) the version; true otherwise. Fails with the session's
  // errors (lock time-out, lost connection).
  Result<bool> Open(const Migration& m, Direction direction);

  // Runs section `section` of `m`, read from `path` (whose bytes have the
  // SHA-256 `checksum`), inside the unit Open opened, and commits it; the unit
  // is closed afterwards. On failure the transaction is rolled back and the
  // session's error returned; where a connection broke before a COMMIT was
  // confirmed, the error becomes CommitUnknownReport; where nothing was rolled
  // back and a statement failed, PartialFailureReport.
  Status Run(const std::string& path, const Migration& m, const UpDown& section,
             Direction direction, const std::string& checksum);
  // After a Run that failed: true when a statement gave up waiting for a
  // lock while nothing of the migration had taken effect (it ran in a
  // transaction, which was rolled back, or the statement was its first),
  // so that it may be opened and run again.
  bool retriable() const { return retriable_; }

 private:
  MigInterface& db_;
  const RunSafety& safety_;
  std::unique_ptr<MigrationTransaction> unit_;  // between Open and Run
  bool retriable_ = false;
};

// True when migration `m` runs `section` without a transaction: its
// document says "transaction": false, or the database cannot run the
// section's statements in one (`writer`, SqlWriter::RefusesTransaction).
bool RunsWithoutTransaction(const Migration& m, const UpDown& section,
                            const SqlWriter& writer);

// Where the statements of a failed migration stay applied.
enum class NoRollback {
  kDatabase,       // MySQL commits every schema change at once
  kNoTransaction,  // the run was told -noTransaction
};

// The error of migration `path` (version `version`, run in `direction`)
// whose step failed with `error` after the steps before it took effect.
// kMigrationFailed, holding on
// several lines: the database's error; which file failed and why what ran
// stays applied; each generated statement and the stored SQL as applied,
// failed (with how many statements of a stored SQL text had completed) or
// not run; that the version was not recorded (up) or is still recorded
// (down); and what to do next, with the command that records ("quillfen
// mark VERSION") or removes ("quillfen unmark VERSION") the version by
// hand. A down whose history row was removed but whose checksum row was
// not says so instead: the version is no longer recorded.
// When the connection broke while a step ran (SectionStep::kUnknown), the
// report says so instead: what ran before it stays applied, whether that
// step took effect is unknown, and how to find out before recording (or
// removing) the version by hand with the same commands.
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

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_MIGRATION_STEP_H_
