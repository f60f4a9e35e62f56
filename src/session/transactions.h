// The units a session runs migrations in. Each is an object that rolls
// back unless it is committed: one migration's (MigrationTransaction) and
// a whole pass's (PassTransaction).
#ifndef QUILLFEN_SESSION_TRANSACTIONS_H_
#define QUILLFEN_SESSION_TRANSACTIONS_H_

#include <string>

#include "common/direction.h"
#include "common/status.h"
#include "document/migration.h"
#include "session/section_run.h"

namespace quillfen {

// What MigInterface::BeginMigration opened for one migration.
struct MigrationUnit {
  // A transaction: the section's statements and its history row commit or
  // roll back together.
  bool transaction = false;
  // A lock that lasts for this migration only (SQLite's write lock), so the
  // history has to be read again under it ...
  bool per_migration_lock = false;
  // ... unless the database shows that no other connection has committed
  // since the history was read.
  bool history_may_have_changed = true;
};

// One migration's unit. Going away without Commit rolls it back (errors
// ignored: a failed statement or a lost connection may have ended it).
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
  // database's error when COMMIT fails (the transaction is rolled back).
  virtual Status Commit() = 0;

 protected:
  explicit MigrationTransaction(MigrationUnit unit) : unit_(unit) {}

 private:
  MigrationUnit unit_;
};

// A pass as MigInterface::BeginPass started it; with PassShape's one
// transaction, that transaction, which goes away rolled back unless
// committed. The session must outlive it.
class PassTransaction {
 public:
  virtual ~PassTransaction() = default;
  PassTransaction(const PassTransaction&) = delete;
  PassTransaction& operator=(const PassTransaction&) = delete;

  // Commits the pass's transaction (a rehearsal's is rolled back instead),
  // after checking it is still the pass's own; a dry run prints the
  // statement. Fails with the database's error when COMMIT fails, and
  // (kMigrationFailed) when the transaction is no longer the pass's:
  // nothing is committed then. Nothing to do without one transaction.
  virtual Status Commit() = 0;
  // Rolls the pass's transaction back (a dry run prints the statement).
  virtual void Rollback() = 0;
  // True once the pass's transaction was found ended or replaced before
  // its end (stored SQL that committed, rolled back or began one): what
  // ran outside it may be kept. Stays true after Commit or Rollback.
  virtual bool ended_early() const = 0;

 protected:
  PassTransaction() = default;
};

}  // namespace quillfen

#endif  // QUILLFEN_SESSION_TRANSACTIONS_H_
