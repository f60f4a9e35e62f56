// The run lock, the per-migration transaction and the waiting for locks
// that every session shares; the sessions supply the statements.
#include <algorithm>
#include <thread>

#include "dialect/session.h"
#include "document/version.h"

namespace quillfen {
namespace {

// How often a lock held by another run is tried again.
constexpr std::chrono::milliseconds kPollInterval{100};

// The savepoint each migration of a pass's one transaction runs in.
constexpr char kSavepoint[] = "quillfen_migration";

// Only a count of exactly 1 takes the singular: 1 gives "1 second", while 0 gives "0 seconds" and
// 30 gives "30 seconds".
std::string Seconds(std::chrono::seconds s) {
  return std::to_string(s.count()) + (s.count() == 1 ? " second" : " seconds");
}

}  // namespace

// The unit BeginMigration opens: Run, then Commit, or a rollback when it
// goes without one.
class SessionTransaction : public MigrationTransaction {
 public:
  // Keeps a reference to the session, which must outlive the unit because even the destructor
  // calls into it.
  SessionTransaction(SqlSession& session, MigrationUnit unit)
      : MigrationTransaction(unit), session_(session) {}
  // Covers each way out without a Commit, an early return included. A unit that opened no
  // transaction may come here too: RollbackMigration returns at once while in_transaction_ is
  // false.
  ~SessionTransaction() override {
    if (!committed_) session_.RollbackMigration();
  }

  // Hands the section to ProcessNow, then lets the state of the surrounding pass overrule its
  // result. Commit accepts the unit only when the status is still OK after both.
  SectionRun Run(const Migration& lm, const UpDown& mig, Direction updown,
                 const std::string& checksum) override {
    if (ran_) {
      SectionRun refused;
      refused.status =
          Status::Runtime("a migration's unit runs one section only");
      return refused;
    }
    // Set before the section runs, so a section that failed cannot be tried again in the same
    // unit.
    ran_ = true;
    SectionRun run = session_.ProcessNow(lm, mig, updown, checksum);
    if (!run.ok() && !run.connection_lost) session_.RecheckPassAfterFailure();
    // A statement that ended the pass's transaction may have failed for it
    // (a COMMIT refused by the guard): the ended transaction is the news.
    if (Status open = session_.PassStillOpen(/*ask=*/false);
        !open.ok() && run.status.kind() != ErrorKind::kMigrationFailed) {
      // A section that itself succeeded takes the pass's error as it is. One that failed keeps its
      // own message in brackets behind the pass's, so both causes are reported.
      run.status = run.ok()
                       ? open
                       : Status(open.kind(), open.message() + " (" +
                                                 run.status.message() + ")");
    }
    // Taken after the pass check, so a section that ran well inside a pass that has since ended
    // still cannot be committed.
    succeeded_ = run.status.ok();
    return run;
  }

  // Accepted once, and only after a Run that succeeded; any other call returns a runtime error and
  // sends nothing.
  Status Commit() override {
    if (!succeeded_ || committed_) {
      return Status::Runtime("nothing to commit: the section did not run");
    }
    // Set even if the commit then fails: CommitMigration does its own rollback in that case, and
    // the destructor must not send a second one.
    committed_ = true;
    return session_.CommitMigration();
  }

 private:
  SqlSession& session_;
  bool ran_ = false;
  bool succeeded_ = false;
  bool committed_ = false;
};

// A dry run's unit: prints what a real run would send for the migration,
// its transaction statements and history row included, and sends nothing.
class DryRunTransaction : public MigrationTransaction {
 public:
  DryRunTransaction(SqlSession& session, MigrationUnit unit)
      : MigrationTransaction(unit), session_(session) {}

  // Prints in the order a real run sends: the unit's opening, the steps, then the closing from
  // Commit. For version zero it prints nothing and returns OK with ran_ still false, so Commit
  // prints nothing either.
  SectionRun Run(const Migration& lm, const UpDown& mig, Direction updown,
                 const std::string& checksum) override {
    SectionRun run;
    if (VersionIsZero(lm.ID)) return run;
    session_.console_.Write("Would run ID :  ");
    session_.console_.Print(lm.ID);
    Result<std::vector<SectionStep>> steps =
        session_.SectionSteps(lm, mig, updown, checksum);
    if (!steps.ok()) {
      run.status = steps.status();
      return run;
    }
    // Checked before the first statement is printed, so a refused index drop shows the ID line and
    // the error but no statements that would not run.
    if (Status index = session_.CheckIndexDrop(lm, mig, updown); !index.ok()) {
      run.status = std::move(index);
      return run;
    }
    if (unit().transaction) session_.PrintStatement(session_.UnitOpen());
    // Outside a transaction MySQL keeps the two rows in one of their own.
    const bool rows_transaction =
        !unit().transaction && session_.BatchesStatements();
    bool rows_open = false;
    for (const SectionStep& step : *steps) {
      const bool row = step.kind == SectionStep::Kind::kHistoryRow ||
                       step.kind == SectionStep::Kind::kChecksumRow;
      // Only the first row opens the transaction. With the steps SQL, checksum row, history row,
      // the output is the SQL, the begin statement, both rows and, after the loop, one COMMIT.
      if (rows_transaction && row && !rows_open) {
        session_.PrintStatement(session_.HistoryBeginStatement());
        rows_open = true;
      }
      session_.PrintStatement(step.sql);
    }
    if (rows_open) session_.PrintStatement("COMMIT");
    // Reached only when every step was printed, so after an error above Commit does not print the
    // end of a transaction.
    ran_ = true;
    return run;
  }

  Status Commit() override {
    if (ran_ && unit().transaction)
      session_.PrintStatement(session_.UnitClose());
    return Status::Ok();
  }

 private:
  SqlSession& session_;
  bool ran_ = false;
};

// In a pass of one transaction a migration cannot have its own BEGIN, so a savepoint marks its
// part instead. Must pair with UnitClose: both look at pass_.one_transaction, which therefore has
// to stay the same between them.
std::string SqlSession::UnitOpen() const {
  return pass_.one_transaction ? "SAVEPOINT " + std::string(kSavepoint)
                               : BeginStatement();
}

std::string SqlSession::UnitClose() const {
  return pass_.one_transaction ? "RELEASE SAVEPOINT " + std::string(kSavepoint)
                               : "COMMIT";
}

void SqlSession::PrintStatement(const std::string& sql) {
  console_.Write(traits_.console_prefix);
  console_.Print(sql);
}

// Starts a pass. Without one_transaction it only records the shape, and each migration opens its
// own transaction. Otherwise the order is: setup statement on its own, BEGIN once the lock is
// free, commit guard, transaction identity. A failure at any of these steps undoes what the
// earlier ones set on the session.
Status SqlSession::BeginPass(const RunSafety& safety, const PassShape& shape) {
  pass_ = shape;
  pass_identity_.clear();
  pass_ended_ = false;
  if (!shape.one_transaction) return Status::Ok();
  // An empty begin statement is how a dialect says that its schema changes cannot be rolled back.
  // The pass is refused here, before anything is sent or printed.
  if (BeginStatement().empty()) {
    return Status(ErrorKind::kUsage,
                  "MySQL commits every schema change at once and cannot roll "
                  "one back, so a pass cannot run in one transaction");
  }
  const std::string setup = PassSetupStatement();
  // A dry run needs no connection, so it comes before the check of Db. It leaves pass_open_ false,
  // and EndPass takes its own dry-run branch.
  if (shape.dry_run) {
    if (!setup.empty()) PrintStatement(setup);
    PrintStatement(PassBeginStatement());
    return Status::Ok();
  }
  if (Db == nullptr) return NotConnected();
  if (!setup.empty()) QF_RETURN_IF_ERROR(Db->Execute(setup).status);
  Status begun = AwaitLock(
      safety, LockDescription(), announced_wait_, [this]() -> Result<bool> {
        // A busy database comes back as false, which makes AwaitLock try again until the timeout;
        // any other failure ends the wait at once.
        CallOutcome outcome = Db->ExecuteNoWait(PassBeginStatement());
        if (outcome.ok()) return true;
        if (outcome.failure == FailureKind::kBusy) {
          return false;
        }
        return outcome.status;
      });
  if (!begun.ok()) {
    // The setup statement was committed on its own and applies to the whole session. Without this
    // reset, PostgreSQL would keep later transactions on the connection read-only although no pass
    // began.
    if (const std::string reset = PassEndStatement(); !reset.empty()) {
      Db->Execute(reset);
    }
    return begun;
  }
  // Set before the guard and the identity query, because EndPass sends its ROLLBACK only for an
  // open pass and is what cleans up if either of them fails.
  pass_open_ = true;
  Status guarded = Db->GuardCommit(true);
  if (guarded.ok()) {
    if (const std::string query = PassIdentityQuery(); !query.empty()) {
      Result<std::optional<std::string>> id = Db->QueryValue(query);
      // Remembers which transaction the pass began. A transaction being open is not proof enough,
      // since stored SQL can end this one and begin another.
      if (id.ok()) pass_identity_ = id->value_or("");
      guarded = id.status();
    }
  }
  if (!guarded.ok()) {
    EndPass(false);
    return guarded;
  }
  // With a tracer, BeginMigration sends each savepoint at once instead of leaving it to be batched
  // with the statements.
  if (shape.rehearsal) tracer_ = NewTracer();
  return Status::Ok();
}

// Ends the pass as a whole. Only `commit` without a rehearsal keeps the changes; a rehearsal that
// asks to commit is still checked for an intact transaction, then rolled back. Does nothing when
// migrations had their own transactions or when the pass never opened.
Status SqlSession::EndPass(bool commit) {
  if (!pass_.one_transaction) return Status::Ok();
  const bool keep = commit && !pass_.rehearsal;
  if (pass_.dry_run) {
    PrintStatement(keep ? "COMMIT" : "ROLLBACK");
    if (const std::string reset = PassEndStatement(); !reset.empty()) {
      PrintStatement(reset);
    }
    pass_ = PassShape{};
    return Status::Ok();
  }
  if (!pass_open_) return Status::Ok();
  // What a rehearsal that succeeded says depends on it as much as a COMMIT.
  Status s = commit ? PassStillOpen() : Status::Ok();
  // The pass's state is cleared before anything is sent, so a failure below cannot leave the
  // session believing that a pass is open.
  pass_open_ = false;
  pass_ = PassShape{};
  tracer_.reset();
  if (s.ok() && keep) {
    // The guard refuses a COMMIT while it is on, so it has to be lifted before the pass's own.
    s = Db->GuardCommit(false);
    if (s.ok()) s = Db->Execute("COMMIT").status;
  }
  // Catches whatever is still open: a rehearsal, a pass to be undone, a failed check or a COMMIT
  // that failed. After a successful COMMIT there is no transaction and nothing is sent.
  if (Db->InTransaction()) Db->Execute("ROLLBACK");
  // Sent after the transaction has ended and whatever the outcome. Inside the transaction
  // PostgreSQL would undo the setting together with a ROLLBACK, leaving the session read-only.
  if (const std::string reset = PassEndStatement(); !reset.empty()) {
    Db->Execute(reset);
  }
  return s;
}

// Calls `attempt` until it gives true (taken) or an error, or until lock_timeout has passed; false
// means busy. `announced` belongs to the caller and is set at the first wait, so waits sharing one
// flag print the notice once. `description` is read anew for each message, so it may change
// between attempts.
template <typename Attempt>
Status SqlSession::AwaitLock(const RunSafety& safety,
                             const std::string& description, bool& announced,
                             Attempt attempt) {
  using Clock = std::chrono::steady_clock;
  // A steady clock, so setting the system time during the wait neither shortens nor lengthens it.
  const Clock::time_point deadline = Clock::now() + safety.lock_timeout;
  for (;;) {
    Result<bool> taken = attempt();
    if (!taken.ok()) return taken.status();
    if (*taken) return Status::Ok();
    const Clock::time_point now = Clock::now();
    // Tested after the attempt, so a timeout of 0 still tries once and gives up only if the lock
    // is busy.
    if (now >= deadline) {
      return Status(ErrorKind::kLock,
                    "Gave up after " + Seconds(safety.lock_timeout) +
                        " waiting for " + description +
                        ": another run still holds it (-lockTimeout sets how "
                        "long to wait).");
    }
    if (!announced) {
      console_.PrintStatus(Label::kInfo, "Another run holds " + description +
                                             "; waiting up to " +
                                             Seconds(safety.lock_timeout) +
                                             "...");
      announced = true;
      console_.Flush();
    }
    // The last sleep is cut to the time left: with 30 ms to go it sleeps 30 ms, not 100, and one
    // more attempt follows at the deadline.
    std::this_thread::sleep_for(
        std::min<Clock::duration>(kPollInterval, deadline - now));
  }
}

// Takes the lock that keeps two runs apart: a row in the lock table when that mode is set, or in
// auto mode when writes are replicated; otherwise the server's session lock. Pair it with
// UnlockRun, which releases whichever was taken.
Status SqlSession::LockRun(const RunSafety& safety) {
  if (Db == nullptr) return NotConnected();
  Result<bool> replicated = ReplicatesWrites();
  if (!replicated.ok()) return replicated.status();
  const bool table = safety.lock_mode == LockMode::kTable ||
                     (safety.lock_mode == LockMode::kAuto && *replicated);
  // Only the session lock is bound to the server process behind the connection, so a run using the
  // lock table skips this check.
  if (!table) QF_RETURN_IF_ERROR(CheckSessionLock());
  Status s = table
                 ? LockRunWithTable(safety)
                 : AwaitLock(safety, RunLockDescription(), announced_run_wait_,
                             [this] { return TryRunLock(); });
  // Set before the history check below, since UnlockRun does nothing unless it is true.
  run_locked_ = s.ok();
  if (s.ok() && (table || *replicated)) {
    s = NoteKeylessHistory();
    // The caller releases only a lock it was told it has.
    if (!s.ok()) UnlockRun();
  }
  return s;
}

// Takes the lock as a row in the companion lock table. The lock object stays local until TryTake
// succeeds, so after a timeout table_lock_ is still null and nothing later tries to renew or
// release a lock that was not obtained.
Status SqlSession::LockRunWithTable(const RunSafety& safety) {
  Result<std::string> prefix = LockReadPrefix();
  if (!prefix.ok()) return prefix.status();
  std::string connection_id;
  if (const std::string query = ConnectionIdQuery(); !query.empty()) {
    Result<std::optional<std::string>> id = Db->QueryValue(query);
    if (!id.ok()) return id.status();
    // The id becomes part of the owner's name, with the time; it stays empty where the dialect has
    // no query for it.
    connection_id = id->value_or("");
  }
  auto lock = std::make_unique<TableLock>(
      *Db, *writer_, console_,
      LockOwner(connection_id, std::chrono::system_clock::now()),
      safety.lock_lease, *prefix);
  // Has to come before the first TryTake, which works on this table.
  Result<bool> made = EnsureTable(CompanionTable::kLock);
  if (!made.ok()) return made.status();
  TableLock& held = *lock;
  // The description names the holder the last attempt saw.
  QF_RETURN_IF_ERROR(AwaitLock(safety, held.description(), announced_run_wait_,
                               [&held] { return held.TryTake(); }));
  table_lock_ = std::move(lock);
  return Status::Ok();
}

// Prints a notice and never refuses the run for a missing key; only a failing query makes it
// return an error. A history table that does not exist yet passes silently.
Status SqlSession::NoteKeylessHistory() {
  Result<bool> exists = TableExists(migrationTableName);
  if (!exists.ok()) return exists.status();
  if (!*exists) return Status::Ok();
  Result<std::optional<std::string>> keys = Db->QueryValue(HistoryKeyQuery());
  if (!keys.ok()) return keys.status();
  // The query's answer is compared as text: "0", or no value at all, means that no key was found,
  // and anything else ends here.
  if (keys->value_or("0") != "0") return Status::Ok();
  console_.PrintStatus(
      Label::kInfo,
      "The history table " + migrationTableName +
          " has no primary key, so nothing keeps a version from being "
          "recorded twice when runs race on a cluster (quillfen create makes "
          "version the key): README.md, \"Running on clusters\", gives the "
          "statements that remove duplicate rows and add the key.");
  return Status::Ok();
}

// May be called again, or without a lock: run_locked_ is cleared first, so the release is sent
// once. Nothing is returned, so a failed release is not reported to the caller.
void SqlSession::UnlockRun() {
  if (!run_locked_ || Db == nullptr) return;
  run_locked_ = false;
  if (table_lock_ != nullptr) {
    table_lock_->Release();
    table_lock_.reset();
    return;
  }
  ReleaseRunLock();
}

// Works on the lock table's row and leaves run_locked_ and table_lock_ as they are; a server
// session lock is not touched.
Result<std::optional<std::string>> SqlSession::RemoveRunLock() {
  if (Db == nullptr) return NotConnected();
  return TableLock::Remove(*Db, *writer_);
}

// Accepts "1" or PostgreSQL's "t" for true as taken. Any other answer, a missing value included,
// counts as busy, and AwaitLock asks again.
Result<bool> SqlSession::TryRunLock() {
  Result<std::optional<std::string>> v = Db->QueryValue(TryRunLockQuery());
  if (!v.ok()) return v.status();
  return *v == "1" || *v == "t";
}

void SqlSession::ReleaseRunLock() { Db->QueryValue(UnlockRunQuery()); }

// One attempt for AwaitLock: true when the transaction is open, false when the database is busy,
// an error for anything else.
Result<bool> SqlSession::TryBegin() {
  CallOutcome outcome = Db->ExecuteNoWait(BeginStatement());
  if (outcome.ok()) return true;
  if (outcome.failure == FailureKind::kBusy) return false;
  return outcome.status;
}

// Opens the unit for one migration in one of five ways: a dry run that only prints, no
// transaction, a savepoint in the open pass, a batch whose opening ProcessNow sends later, or a
// BEGIN sent now under the lock wait. in_transaction_ and begin_deferred_ record the choice for
// CommitMigration and RollbackMigration.
Result<std::unique_ptr<MigrationTransaction>> SqlSession::BeginMigration(
    const RunSafety& safety) {
  if (Db == nullptr) return NotConnected();
  // Extends the table lock's lease between migrations, so a long run does not outlive it; if that
  // fails, the migration is not started.
  if (table_lock_ != nullptr && !pass_.dry_run) {
    QF_RETURN_IF_ERROR(table_lock_->RenewIfDue());
  }
  live_ = safety;
  // Timeouts left from the previous migration must not be sent with this one, which may take a
  // path that sets none.
  unit_timeouts_.clear();
  auto unit_of = [this](MigrationUnit unit) {
    return std::unique_ptr<MigrationTransaction>(
        new SessionTransaction(*this, unit));
  };
  if (pass_.dry_run) {
    const bool transaction = pass_.one_transaction ||
                             (safety.transactions && !BeginStatement().empty());
    return std::unique_ptr<MigrationTransaction>(
        new DryRunTransaction(*this, MigrationUnit{transaction, false}));
  }
  // in_transaction_ is not set here, so committing or rolling back this unit sends nothing.
  if (!safety.transactions || BeginStatement().empty()) {
    return unit_of(MigrationUnit{});
  }
  Result<std::vector<std::string>> timeouts = TimeoutStatements(safety, true);
  if (!timeouts.ok()) return timeouts.status();
  std::string timeouts_text;
  for (const std::string& t : *timeouts) {
    // Joins the statements into a single text: "A" and "B" become "A; B". With no timeouts it
    // stays empty and nothing is sent.
    timeouts_text += (timeouts_text.empty() ? "" : "; ") + t;
  }
  // A traced statement is sent on its own, so the savepoint is too.
  if (pass_open_ && (!BatchesTransaction() || tracer_ != nullptr)) {
    // The pass's transaction holds the write lock and the history it read.
    QF_RETURN_IF_ERROR(Db->Execute(UnitOpen()).status);
    // Set as soon as the savepoint exists, because RollbackMigration ignores a session that is not
    // in a transaction, and the timeouts below may fail.
    in_transaction_ = true;
    if (!timeouts_text.empty()) {
      if (Status set = Db->Execute(timeouts_text).status; !set.ok()) {
        RollbackMigration();
        return set;
      }
    }
    return unit_of(MigrationUnit{true, false, false});
  }
  if (BatchesTransaction()) {
    // ProcessNow sends BEGIN with the statements, and the timeouts after it.
    in_transaction_ = true;
    // Marks that nothing has reached the server yet. While it is true, commit and rollback only
    // clear the flags.
    begin_deferred_ = true;
    unit_timeouts_ = std::move(timeouts).value();
    return unit_of(MigrationUnit{true, false});
  }
  QF_RETURN_IF_ERROR(AwaitLock(safety, LockDescription(), announced_wait_,
                               [this] { return TryBegin(); }));
  in_transaction_ = true;
  if (!timeouts_text.empty()) {
    if (Status set = Db->Execute(timeouts_text).status; !set.ok()) {
      RollbackMigration();
      return set;
    }
  }
  // When BEGIN itself takes the write lock, another run may have recorded versions between this
  // run's reading of the history and the lock. The history is compared again now that the lock is
  // held, and the unit carries the answer to the caller.
  MigrationUnit unit{true, BeginTakesWriteLock()};
  if (unit.per_migration_lock) {
    Result<bool> changed = HistoryChangedSinceRead();
    if (!changed.ok()) {
      RollbackMigration();
      return changed.status();
    }
    unit.history_may_have_changed = *changed;
  }
  return unit_of(unit);
}

// Closes the unit with COMMIT, or by releasing the savepoint within a pass. Both flags are cleared
// before anything is sent, so a later RollbackMigration finds nothing to do.
Status SqlSession::CommitMigration() {
  if (!in_transaction_) return Status::Ok();
  in_transaction_ = false;
  if (begin_deferred_) {  // nothing was sent: nothing to commit
    begin_deferred_ = false;
    return Status::Ok();
  }
  const CallOutcome closed = Db->Execute(UnitClose());
  Status s = closed.status;
  // A COMMIT that failed may leave the transaction open (SQLite, busy).
  if (!s.ok()) {
    // With a lost connection there is no transaction left to examine, so the close error itself is
    // returned below rather than the news that the pass was ended.
    if (pass_open_ && closed.failure != FailureKind::kConnectionLost) {
      // The migration succeeded, so its savepoint can only be gone with the
      // transaction it belonged to.
      pass_ended_ = true;
      RollbackOpenPass();
      return PassEndedError(s.message());
    }
    Db->Execute(pass_open_ ? "ROLLBACK TO SAVEPOINT " + std::string(kSavepoint)
                           : "ROLLBACK");
    return s;
  }
  // A released savepoint is not permanent until EndPass commits, so inside a pass the migration
  // does not count as committed yet.
  if (!pass_open_) MigrationCommitted();
  return s;
}

// Harmless when nothing is open. BeginMigration also calls it directly when a step after the
// opening fails, since no unit exists then whose destructor could do it.
void SqlSession::RollbackMigration() {
  if (!in_transaction_) return;
  in_transaction_ = false;
  if (begin_deferred_) {
    begin_deferred_ = false;
    return;
  }
  // Inside the pass's transaction only the migration's part goes; the pass
  // ends as a whole in EndPass.
  if (!pass_open_) {
    Db->Execute("ROLLBACK");
    return;
  }
  RollbackOpenPass();
}

void SqlSession::RollbackOpenPass() {
  const CallOutcome back =
      Db->Execute("ROLLBACK TO SAVEPOINT " + std::string(kSavepoint));
  // Without its savepoint the open transaction is not the pass's; a lost
  // connection takes the pass's transaction with it, on the server.
  if (!back.ok() && back.failure != FailureKind::kConnectionLost) {
    pass_ended_ = true;
  }
}

// An empty begin statement means that schema changes cannot be rolled back; the history rows are
// plain data and can still share a transaction, so a standard one is used for them.
std::string SqlSession::HistoryBeginStatement() const {
  const std::string begin = BeginStatement();
  return begin.empty() ? "START TRANSACTION" : begin;
}

// Applies all the changes in one transaction or none of them. The name check comes before the lock
// wait, so a bad checksum table name fails without waiting.
Status SqlSession::ChangeHistory(const std::vector<HistoryChange>& changes,
                                 const RunSafety& safety) {
  if (Db == nullptr) return NotConnected();
  QF_RETURN_IF_ERROR(CheckChecksumTableName());
  QF_RETURN_IF_ERROR(AwaitLock(
      safety, LockDescription(), announced_wait_, [this]() -> Result<bool> {
        CallOutcome outcome = Db->ExecuteNoWait(HistoryBeginStatement());
        if (outcome.ok()) return true;
        if (outcome.failure == FailureKind::kBusy) return false;
        return outcome.status;
      }));
  using C = SqlWriter::Checksums;
  using H = SqlWriter::History;
  auto run = [this](const std::string& sql) { return Db->Execute(sql).status; };
  Status s;
  for (const HistoryChange& change : changes) {
    const std::string& v = change.version;
    switch (change.kind) {
      case HistoryChange::Kind::kMark:
        // The checksum goes in before the history row and, in kUnmark, comes out after it, so at
        // no step does a history row stand without its checksum.
        s = run(writer_->checksumStatement(C::kApply, v, change.checksum));
        if (s.ok()) s = run(writer_->historyStatement(H::kInsert, v));
        break;
      case HistoryChange::Kind::kUnmark:
        s = run(writer_->historyStatement(H::kDelete, v));
        if (s.ok()) s = run(writer_->checksumStatement(C::kDelete, v));
        break;
      case HistoryChange::Kind::kRepair:
        // A repair changes the stored checksum only; the version's history row stays as it is.
        s = run(writer_->checksumStatement(C::kRepair, v, change.checksum));
        break;
    }
    if (!s.ok()) break;
  }
  // Reached with OK only if every change succeeded. A COMMIT that fails is followed by ROLLBACK
  // just like a failed change, and the error keeps its kind.
  if (s.ok()) s = run("COMMIT");
  if (!s.ok()) {
    Db->Execute("ROLLBACK");
    return Status(s.kind(), s.message() + " (nothing was changed)");
  }
  return Status::Ok();
}

// Returns the versions in the history table, sorted as bytes, so "10" comes before "9". On failure
// the kind decides the message: not ready or timed out is returned as it is, and only a table
// known to be missing gets advice on creating it.
Result<std::vector<std::string>> SqlSession::RecordedVersions() {
  if (Db == nullptr) return NotConnected();
  QF_RETURN_IF_ERROR(CheckChecksumTableName());
  FailureKind failure = FailureKind::kNone;
  Result<std::vector<std::string>> rows = Db->QueryColumn(
      writer_->historyStatement(SqlWriter::History::kAll), &failure);
  if (!rows.ok()) {
    // A cluster node that is not ready refuses every statement, and a read
    // that waited too long (for the cluster, or a lock) found nothing
    // missing: the error says what is wrong.
    if (failure == FailureKind::kNodeNotReady ||
        failure == FailureKind::kWaitTimeout) {
      return rows.status();
    }
    console_.Log(migrationTableName + " table doesn't exists");
    if (failure != FailureKind::kNoSuchTable) return rows.status();
    // Called with false, so it only looks for the schema. It is asked first because a missing
    // schema also makes the table missing, and the remedy differs.
    if (!PrepareSchema(false).ok()) {
      return Status(rows.status().kind(),
                    rows.status().message() + " (the schema \"" +
                        localConfig.Schema +
                        "\" does not exist in this database: -autoCreate "
                        "creates it with the history tables)");
    }
    return Status(rows.status().kind(),
                  rows.status().message() + " (the history table " +
                      migrationTableName +
                      " does not exist in this database: \"quillfen "
                      "create\" creates it)");
  }
  // Byte order, whatever the server's collation.
  std::sort(rows->begin(), rows->end());
  return rows;
}

// True when the query finds a non-empty value for the version; no row, a null or an empty text all
// count as not executed.
Result<bool> SqlSession::checkMigrationExecutedForID(const std::string& id) {
  if (Db == nullptr) return NotConnected();
  Result<std::optional<std::string>> v =
      Db->QueryValue(writer_->historyStatement(SqlWriter::History::kCheck, id));
  if (!v.ok()) {
    console_.Log("couldn't able to execute the check version query...");
    return v.status();
  }
  return v->has_value() && !v->value().empty();
}

}  // namespace quillfen
