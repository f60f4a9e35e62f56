// How a session connects, keeps other runs out and shapes a pass.
#ifndef QUILLFEN_SESSION_OPTIONS_H_
#define QUILLFEN_SESSION_OPTIONS_H_

#include <chrono>

#include "common/lock_mode.h"
#include "common/run_options.h"

namespace quillfen {

struct RunSafety {
  // How long the run lock and a migration's transaction wait for a lock
  // another run holds (-lockTimeout).
  std::chrono::seconds lock_timeout{60};
  // False with -noTransaction: every statement commits on its own.
  bool transactions = true;
  LockMode lock_mode = LockMode::kAuto;  // -lockMode
  // -lockLease: how long a table lock stays the holder's without being
  // renewed; a waiter may take it over once it has run out.
  std::chrono::seconds lock_lease{600};
};

struct ConnectOptions {
  // -waitTimeout: how long to go on trying while the server cannot be
  // reached or does not accept connections yet; 0 makes one attempt.
  std::chrono::seconds wait{0};
};

struct PassShape {
  // Nothing is sent: each statement a real run would send for a migration
  // is printed instead, transaction statements and history row included.
  bool dry_run = false;
  // The whole pass (both passes of a redo) in one transaction, each
  // migration a savepoint inside it (-rehearse, -singleTransaction).
  bool one_transaction = false;
  // With one_transaction: the pass always ends in a rollback.
  bool rehearsal = false;
};

// The safety and the pass shape the options ask for.
inline RunSafety SafetyOf(const RunOptions& o) {
  return RunSafety{o.lock_timeout, !o.no_transaction, o.lock_mode,
                   o.lock_lease};
}
inline PassShape ShapeOf(const RunOptions& o) {
  return PassShape{o.dry_run, o.rehearse || o.single_transaction, o.rehearse};
}

}  // namespace quillfen

#endif  // QUILLFEN_SESSION_OPTIONS_H_
