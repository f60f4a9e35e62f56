// A pass and, for -rehearse and -singleTransaction, its one transaction:
// opened (SQLite: BEGIN IMMEDIATE, waiting for the write lock as a
// migration's BEGIN does) after the run lock and before the history is
// read, so that the history is read inside it; guarded against every
// COMMIT (Connection::GuardCommit), so that no statement inside it, stored
// SQL that says COMMIT included, can make it permanent; ended by its
// PassTransaction, which rolls it back unless committed. PostgreSQL also
// makes any transaction begun after a stray COMMIT or ROLLBACK read-only.
//
// Stored SQL may still commit the transaction, roll it back or begin
// another, and what runs after that runs outside the pass: after each
// migration, and before the COMMIT (and before the ROLLBACK that ends a
// rehearsal which succeeded), the session checks that the open transaction
// is the pass's own (PassStillOpen). When not, nothing is committed,
// whatever is open is rolled back, and the pass fails, saying that changes
// may have been kept (PassTransaction::ended_early).
#include "session/session.h"

namespace quillfen {

// Registered with the session from BeginPass until it ends.
class SessionPass : public PassTransaction {
 public:
  SessionPass(SqlSession& session, const PassShape& shape) : session_(session) {
    state_.shape = shape;
    session_.pass_ = &state_;
  }
  ~SessionPass() override { Rollback(); }

  Status Commit() override { return End(true); }
  void Rollback() override { End(false); }
  bool ended_early() const override { return state_.ended_early; }

  SqlSession::OpenPass& state() { return state_; }

 private:
  Status End(bool commit) {
    if (ended_) return Status::Ok();
    ended_ = true;
    Status s = session_.EndPass(state_, commit);
    if (session_.pass_ == &state_) session_.pass_ = nullptr;
    return s;
  }

  SqlSession& session_;
  SqlSession::OpenPass state_;
  bool ended_ = false;
};

Result<std::unique_ptr<PassTransaction>> SqlSession::BeginPass(
    const RunSafety& safety, const PassShape& shape) {
  auto pass = std::make_unique<SessionPass>(*this, shape);
  if (!shape.one_transaction)
    return std::unique_ptr<PassTransaction>(std::move(pass));
  if (traits_.begin.empty()) {
    return Status(ErrorKind::kUsage,
                  std::string(facts_.display_name) +
                      " commits every schema change at once and cannot roll "
                      "one back, so a pass cannot run in one transaction");
  }
  QF_RETURN_IF_ERROR(StartPass(pass->state(), safety));
  return std::unique_ptr<PassTransaction>(std::move(pass));
}

Status SqlSession::StartPass(OpenPass& pass, const RunSafety& safety) {
  const std::string setup(traits_.pass_setup);
  const std::string begin(traits_.pass_begin.empty() ? traits_.begin
                                                     : traits_.pass_begin);
  if (pass.shape.dry_run) {
    if (!setup.empty()) PrintStatement(setup);
    PrintStatement(begin);
    return Status::Ok();
  }
  if (Db == nullptr) return NotConnected();
  if (!setup.empty()) QF_RETURN_IF_ERROR(Db->Execute(setup).status);
  Status begun = AwaitLock(safety, traits_.write_lock_description(Names()),
                           announced_wait_, [this, &begin]() -> Result<bool> {
                             CallOutcome outcome = Db->ExecuteNoWait(begin);
                             if (outcome.ok()) return true;
                             if (outcome.failure == FailureKind::kBusy) {
                               return false;
                             }
                             return outcome.status;
                           });
  if (!begun.ok()) {
    if (!traits_.pass_end.empty()) Db->Execute(std::string(traits_.pass_end));
    return begun;
  }
  pass.open = true;
  Status guarded = Db->GuardCommit(true);
  if (guarded.ok() && !traits_.pass_identity.empty()) {
    Result<std::optional<std::string>> id =
        Db->QueryValue(std::string(traits_.pass_identity));
    if (id.ok()) pass.identity = id->value_or("");
    guarded = id.status();
  }
  if (!guarded.ok()) return guarded;  // rolled back as the pass goes
  if (pass.shape.rehearsal) pass.tracer = NewTracer();
  return Status::Ok();
}

Status SqlSession::EndPass(OpenPass& pass, bool commit) {
  if (!pass.shape.one_transaction) return Status::Ok();
  const bool keep = commit && !pass.shape.rehearsal;
  if (pass.shape.dry_run) {
    PrintStatement(keep ? "COMMIT" : "ROLLBACK");
    if (!traits_.pass_end.empty()) {
      PrintStatement(std::string(traits_.pass_end));
    }
    return Status::Ok();
  }
  if (!pass.open) return Status::Ok();
  // What a rehearsal that succeeded says depends on it as much as a COMMIT.
  Status s = commit ? PassStillOpen() : Status::Ok();
  pass.open = false;
  pass.tracer.reset();
  // A run that lost its table lock rolls the pass back instead.
  if (s.ok() && keep) s = SendFence("").status;
  if (s.ok() && keep) {
    s = Db->GuardCommit(false);
    if (s.ok()) s = Db->Execute("COMMIT").status;
  }
  if (Db->InTransaction()) Db->Execute("ROLLBACK");
  if (!traits_.pass_end.empty()) Db->Execute(std::string(traits_.pass_end));
  return s;
}

Status SqlSession::PassEndedError(const std::string& detail) {
  return Status(ErrorKind::kMigrationFailed,
                "the migration ended the pass's transaction (its stored SQL "
                "commits, rolls back or begins a transaction): the pass "
                "stops here" +
                    (detail.empty() ? "" : " (" + detail + ")"));
}

// With `ask`, also asks the database whether the open transaction is still
// the pass's (traits' pass_identity): stored SQL may have ended it and
// begun another. Asking needs the last statement to have succeeded (an
// aborted transaction answers no query; the rollback to the migration's
// savepoint tells instead).
Status SqlSession::PassStillOpen(bool ask) {
  if (!pass_open() || Db == nullptr) return Status::Ok();
  bool ended = pass_->ended_early || !Db->InTransaction();
  if (!ended && ask && !pass_->identity.empty()) {
    Result<std::optional<std::string>> id =
        Db->QueryValue(std::string(traits_.pass_identity));
    ended = id.ok() && id->value_or("") != pass_->identity;
  }
  if (!ended) return Status::Ok();
  pass_->ended_early = true;
  return PassEndedError("");
}

// After a migration of the pass failed: rolls back to its savepoint, so
// that the transaction answers queries again, and then checks it, asking.
// Stored SQL may have committed a transaction of its own and failed in the
// next one.
void SqlSession::RecheckPassAfterFailure() {
  // Nothing was sent yet when the BEGIN (here the savepoint) still waits.
  if (!pass_open() || pass_->ended_early ||
      (unit_ != nullptr && unit_->begin_deferred)) {
    return;
  }
  if (!Db->InTransaction()) {
    pass_->ended_early = true;
    return;
  }
  RollbackOpenPass();
  if (!pass_->ended_early) PassStillOpen();
}

}  // namespace quillfen
