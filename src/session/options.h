// How a session connects, keeps other runs out and shapes a pass.
#ifndef QUILLFEN_SESSION_OPTIONS_H_
#define QUILLFEN_SESSION_OPTIONS_H_

#include <chrono>

#include "common/interruption.h"
#include "common/lock_mode.h"
#include "common/run_options.h"
#include "common/sqlite_journal.h"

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

struct ConnectOptions {
  // -waitTimeout: how long to go on trying while the server cannot be
  // reached or does not accept connections yet; 0 makes one attempt.
  std::chrono::seconds wait{0};
  // Where a signal asks the run to stop (null: nobody asks). The session
  // lends it a canceller of the migration statement running (PostgreSQL's
  // cancel request, MySQL's KILL QUERY on a connection of its own,
  // SQLite's interrupt), and stops waiting for a server or a lock once it
  // is requested. It must outlive the session.
  Interruption* interruption = nullptr;
  // -sqliteJournal: how the run's SQLite connection journals (SQLite only).
  SqliteJournal sqlite_journal = SqliteJournal::kAuto;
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
  return RunSafety{o.lock_timeout,      !o.no_transaction, o.lock_mode,
                   o.lock_lease,        o.db_lock_timeout, o.db_lock_retries,
                   o.statement_timeout, o.no_table_copy};
}
inline PassShape ShapeOf(const RunOptions& o) {
  return PassShape{o.dry_run, o.rehearse || o.single_transaction, o.rehearse};
}

}  // namespace quillfen

#endif  // QUILLFEN_SESSION_OPTIONS_H_
