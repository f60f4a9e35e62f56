// The run lock, the per-migration transaction and the waiting for locks
// that every session shares; the sessions supply the statements.
#include <algorithm>
#include <thread>

#include "dialect/session.h"

namespace quillfen {
namespace {

// How often a lock held by another run is tried again.
constexpr std::chrono::milliseconds kPollInterval{100};

std::string Seconds(std::chrono::seconds s) {
  return std::to_string(s.count()) + (s.count() == 1 ? " second" : " seconds");
}

}  // namespace

// The unit BeginMigration opens: Run, then Commit, or a rollback when it
// goes without one.
class SessionTransaction : public MigrationTransaction {
 public:
  SessionTransaction(SqlSession& session, MigrationUnit unit)
      : MigrationTransaction(unit), session_(session) {}
  ~SessionTransaction() override {
    if (!committed_) session_.RollbackMigration();
  }

  SectionRun Run(const Migration& lm, const UpDown& mig,
                 Direction updown) override {
    if (ran_) {
      SectionRun refused;
      refused.status =
          Status::Runtime("a migration's unit runs one section only");
      return refused;
    }
    ran_ = true;
    SectionRun run = session_.ProcessNow(lm, mig, updown);
    succeeded_ = run.status.ok();
    return run;
  }

  Status Commit() override {
    if (!succeeded_ || committed_) {
      return Status::Runtime("nothing to commit: the section did not run");
    }
    committed_ = true;
    return session_.CommitMigration();
  }

 private:
  SqlSession& session_;
  bool ran_ = false;
  bool succeeded_ = false;
  bool committed_ = false;
};

template <typename Attempt>
Status SqlSession::AwaitLock(const RunSafety& safety,
                             const std::string& description, bool& announced,
                             Attempt attempt) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + safety.lock_timeout;
  for (;;) {
    Result<bool> taken = attempt();
    if (!taken.ok()) return taken.status();
    if (*taken) return Status::Ok();
    const Clock::time_point now = Clock::now();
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
    std::this_thread::sleep_for(
        std::min<Clock::duration>(kPollInterval, deadline - now));
  }
}

Status SqlSession::LockRun(const RunSafety& safety) {
  if (Db == nullptr) return NotConnected();
  Status s = AwaitLock(safety, RunLockDescription(), announced_run_wait_,
                       [this] { return TryRunLock(); });
  run_locked_ = s.ok();
  return s;
}

void SqlSession::UnlockRun() {
  if (!run_locked_ || Db == nullptr) return;
  run_locked_ = false;
  ReleaseRunLock();
}

Result<bool> SqlSession::TryRunLock() {
  Result<std::optional<std::string>> v = Db->QueryValue(TryRunLockQuery());
  if (!v.ok()) return v.status();
  return *v == "1" || *v == "t";
}

void SqlSession::ReleaseRunLock() { Db->QueryValue(UnlockRunQuery()); }

Result<bool> SqlSession::TryBegin() {
  CallOutcome outcome = Db->ExecuteNoWait(BeginStatement());
  if (outcome.ok()) return true;
  if (outcome.failure == FailureKind::kBusy) return false;
  return outcome.status;
}

Result<std::unique_ptr<MigrationTransaction>> SqlSession::BeginMigration(
    const RunSafety& safety) {
  if (Db == nullptr) return NotConnected();
  auto unit_of = [this](MigrationUnit unit) {
    return std::unique_ptr<MigrationTransaction>(
        new SessionTransaction(*this, unit));
  };
  if (!safety.transactions || BeginStatement().empty()) {
    return unit_of(MigrationUnit{});
  }
  if (BatchesTransaction()) {
    // ProcessNow sends BEGIN with the statements.
    in_transaction_ = true;
    begin_deferred_ = true;
    return unit_of(MigrationUnit{true, false});
  }
  QF_RETURN_IF_ERROR(AwaitLock(safety, LockDescription(), announced_wait_,
                               [this] { return TryBegin(); }));
  in_transaction_ = true;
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

Status SqlSession::CommitMigration() {
  if (!in_transaction_) return Status::Ok();
  in_transaction_ = false;
  if (begin_deferred_) {  // nothing was sent: nothing to commit
    begin_deferred_ = false;
    return Status::Ok();
  }
  Status s = Db->Execute("COMMIT").status;
  // A COMMIT that failed may leave the transaction open (SQLite, busy).
  if (!s.ok()) {
    Db->Execute("ROLLBACK");
    return s;
  }
  MigrationCommitted();
  return s;
}

void SqlSession::RollbackMigration() {
  if (!in_transaction_) return;
  in_transaction_ = false;
  if (begin_deferred_) {
    begin_deferred_ = false;
    return;
  }
  Db->Execute("ROLLBACK");
}

}  // namespace quillfen
