// One migration's unit: BeginMigration opens it, Run executes the section
// in it, Commit ends it; going away without Commit rolls it back. PostgreSQL
// sends its BEGIN with the statements (traits' batches_transaction), SQLite
// waits for its write lock as the run lock is waited for, MySQL has no
// transaction (its schema changes commit at once), nor has -noTransaction.
// Inside a pass's one transaction each migration is a savepoint of it.
#include "document/version.h"
#include "session/session.h"

namespace quillfen {
namespace {

// The savepoint each migration of a pass's one transaction runs in.
constexpr char kSavepoint[] = "quillfen_migration";

}  // namespace

// The unit of a real run, registered with the session while its
// transaction is open.
class SessionTransaction : public MigrationTransaction {
 public:
  SessionTransaction(SqlSession& session, MigrationUnit unit, bool deferred,
                     std::vector<std::string> timeouts = {})
      : MigrationTransaction(unit), session_(session) {
    state_.begin_deferred = deferred;
    state_.timeouts = std::move(timeouts);
    if (unit.transaction) session_.unit_ = &state_;
  }
  ~SessionTransaction() override {
    if (!committed_) session_.RollbackMigration(state_);
  }

  SectionRun Run(const Migration& lm, const UpDown& mig, Direction updown,
                 const std::string& checksum) override {
    if (ran_) {
      SectionRun refused;
      refused.status =
          Status::Runtime("a migration's unit runs one section only");
      return refused;
    }
    ran_ = true;
    SectionRun run = session_.ProcessNow(lm, mig, updown, checksum);
    if (!run.ok() && !run.connection_lost) session_.RecheckPassAfterFailure();
    // A statement that ended the pass's transaction may have failed for it
    // (a COMMIT refused by the guard): the ended transaction is the news.
    if (Status open = session_.PassStillOpen(/*ask=*/false);
        !open.ok() && run.status.kind() != ErrorKind::kMigrationFailed) {
      run.status = run.ok()
                       ? open
                       : Status(open.kind(), open.message() + " (" +
                                                 run.status.message() + ")");
    }
    succeeded_ = run.status.ok();
    return run;
  }

  Status Commit() override {
    if (!succeeded_ || committed_) {
      return Status::Runtime("nothing to commit: the section did not run");
    }
    committed_ = true;
    return session_.CommitMigration(state_);
  }

 private:
  SqlSession& session_;
  SqlSession::OpenUnit state_;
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
    if (Status index = session_.CheckIndexDrop(lm, mig, updown); !index.ok()) {
      run.status = std::move(index);
      return run;
    }
    if (unit().transaction) session_.PrintStatement(session_.UnitOpen());
    // Outside a transaction MySQL keeps the two rows in one of their own.
    const bool rows_transaction =
        !unit().transaction && session_.traits_.batches_statements;
    bool rows_open = false;
    for (const SectionStep& step : *steps) {
      const bool row = step.kind == SectionStep::Kind::kHistoryRow ||
                       step.kind == SectionStep::Kind::kChecksumRow;
      if (rows_transaction && row && !rows_open) {
        session_.PrintStatement(session_.HistoryBeginStatement());
        rows_open = true;
      }
      session_.PrintStatement(step.sql);
    }
    if (rows_open) session_.PrintStatement("COMMIT");
    ran_ = true;
    return run;
  }

  Status Commit() override {
    if (ran_ && unit().transaction) {
      session_.PrintStatement(session_.UnitClose());
    }
    return Status::Ok();
  }

 private:
  SqlSession& session_;
  bool ran_ = false;
};

std::string SqlSession::UnitOpen() const {
  return pass_shape().one_transaction ? "SAVEPOINT " + std::string(kSavepoint)
                                      : std::string(traits_.begin);
}

std::string SqlSession::UnitClose() const {
  return pass_shape().one_transaction
             ? "RELEASE SAVEPOINT " + std::string(kSavepoint)
             : "COMMIT";
}

// SQLite's busy timeout is off for this attempt, so the waiting is
// AwaitLock's, and announced.
Result<bool> SqlSession::TryBegin() {
  CallOutcome outcome = Db->ExecuteNoWait(std::string(traits_.begin));
  if (outcome.ok()) return true;
  if (outcome.failure == FailureKind::kBusy) return false;
  return outcome.status;
}

// Compares the file's data version with the one noted when the history
// was read, moved on by this connection's own commits: no statement at
// all, instead of a scan of the history. Once another connection has
// committed, the history read stays out of date for the rest of the run.
bool SqlSession::HistoryChangedSinceRead() {
  if (!history_version_) return true;
  if (Db->FileDataVersion() == history_version_) return false;
  history_version_.reset();
  return true;
}

Result<std::unique_ptr<MigrationTransaction>> SqlSession::BeginMigration(
    const RunSafety& safety) {
  if (Db == nullptr) return NotConnected();
  const PassShape shape = pass_shape();
  const bool can_roll_back = !traits_.begin.empty();
  if (shape.dry_run) {
    const bool transaction =
        shape.one_transaction || (safety.transactions && can_roll_back);
    return std::unique_ptr<MigrationTransaction>(
        new DryRunTransaction(*this, MigrationUnit{transaction, false}));
  }
  live_ = safety;
  auto unit_of = [this](MigrationUnit unit, bool deferred = false,
                        std::vector<std::string> timeouts = {}) {
    return std::unique_ptr<MigrationTransaction>(
        new SessionTransaction(*this, unit, deferred, std::move(timeouts)));
  };
  if (!safety.transactions || !can_roll_back) return unit_of(MigrationUnit{});
  QF_ASSIGN_OR_RETURN(std::vector<std::string> timeouts,
                      TimeoutStatements(safety, true));
  std::string timeouts_text;
  for (const std::string& t : timeouts) {
    timeouts_text += (timeouts_text.empty() ? "" : "; ") + t;
  }
  // Sent once the transaction is open: the unit rolls it back should that
  // fail.
  auto with_timeouts =
      [&](MigrationUnit unit) -> Result<std::unique_ptr<MigrationTransaction>> {
    std::unique_ptr<MigrationTransaction> opened = unit_of(unit);
    if (!timeouts_text.empty()) {
      QF_RETURN_IF_ERROR(Db->Execute(timeouts_text).status);
    }
    return opened;
  };
  // A traced statement is sent on its own, so the savepoint is too.
  if (pass_open() && (!traits_.batches_transaction || pass_->tracer)) {
    // The pass's transaction holds the write lock and the history it read.
    QF_RETURN_IF_ERROR(Db->Execute(UnitOpen()).status);
    return with_timeouts(MigrationUnit{true, false, false});
  }
  if (traits_.batches_transaction) {
    // ProcessNow sends BEGIN with the statements, and the timeouts after it.
    return unit_of(MigrationUnit{true, false}, /*deferred=*/true,
                   std::move(timeouts));
  }
  QF_RETURN_IF_ERROR(AwaitLock(safety, traits_.write_lock_description(Names()),
                               announced_wait_, [this] { return TryBegin(); }));
  MigrationUnit unit{true, traits_.begin_takes_write_lock};
  if (unit.per_migration_lock) {
    unit.history_may_have_changed = HistoryChangedSinceRead();
  }
  return with_timeouts(unit);
}

Status SqlSession::CommitMigration(OpenUnit& unit) {
  if (unit_ != &unit) return Status::Ok();  // ended already, or none
  unit_ = nullptr;
  if (unit.begin_deferred) return Status::Ok();  // nothing was sent
  const CallOutcome closed = Db->Execute(UnitClose());
  Status s = closed.status;
  // A COMMIT that failed may leave the transaction open (SQLite, busy).
  if (!s.ok()) {
    if (pass_open() && closed.failure != FailureKind::kConnectionLost) {
      // The migration succeeded, so its savepoint can only be gone with the
      // transaction it belonged to.
      pass_->ended_early = true;
      RollbackOpenPass();
      return PassEndedError(s.message());
    }
    Db->Execute(pass_open() ? "ROLLBACK TO SAVEPOINT " + std::string(kSavepoint)
                            : "ROLLBACK");
    return s;
  }
  // The file changed by this connection's own commit, made under the write
  // lock: what the run knows of the history still holds.
  if (!pass_open() && history_version_) {
    history_version_ = Db->FileDataVersion();
  }
  return s;
}

void SqlSession::RollbackMigration(OpenUnit& unit) {
  if (unit_ != &unit) return;
  unit_ = nullptr;
  if (unit.begin_deferred) return;
  // Inside the pass's transaction only the migration's part goes; the pass
  // ends as a whole with its PassTransaction.
  if (!pass_open()) {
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
    pass_->ended_early = true;
  }
}

}  // namespace quillfen
