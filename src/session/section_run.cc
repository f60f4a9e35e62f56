// Running one section: its statements one by one, or in one text where
// that saves round trips (SessionTraits::batches_transaction,
// batches_statements), then its history and checksum rows.
//
// The history row decides whether a version counts as applied; its
// checksum row goes before it when a version is recorded and after it when
// one is removed, so that a failure between the two can only leave a
// checksum row without its version, which the next upsert replaces.
#include "document/version.h"
#include "session/session.h"

namespace quillfen {

CallOutcome SqlSession::RecordHistory(const std::string& sql) {
  if (Db == nullptr) return {NotConnected()};
  CallOutcome outcome = Db->Execute(sql);
  if (!outcome.ok()) LogRecordFailure(SectionStep::Kind::kHistoryRow);
  return outcome;
}

CallOutcome SqlSession::RecordChecksum(const std::string& sql) {
  if (Db == nullptr) return {NotConnected()};
  CallOutcome outcome = Db->Execute(sql);
  if (!outcome.ok()) LogRecordFailure(SectionStep::Kind::kChecksumRow);
  return outcome;
}

void SqlSession::LogRecordFailure(SectionStep::Kind kind) {
  console_.Log(kind == SectionStep::Kind::kChecksumRow
                   ? "not able to update the checksum table " +
                         writer_->checksumTable()
                   : "not able to add version to the existing migration "
                     "table");
}

// A statement that refuses to run inside a transaction block gets the way
// out named: PostgreSQL runs a text of several statements as one block
// too, so outside the migration's transaction the way out is another.
CallOutcome SqlSession::WithTransactionHint(CallOutcome outcome,
                                            bool in_transaction) const {
  if (outcome.ok() || outcome.failure != FailureKind::kRefusesTransaction) {
    return outcome;
  }
  const PassShape shape = pass_shape();
  std::string hint;
  if (shape.one_transaction) {
    hint = shape.rehearsal
               ? " (this statement cannot run inside a transaction, so a "
                 "rehearsal, which runs the whole pass in one, cannot run it)"
               : " (this statement cannot run inside a transaction, so a "
                 "single-transaction pass cannot run it)";
  } else if (in_transaction) {
    hint =
        " (this statement cannot run inside the migration's transaction: run "
        "this migration with -noTransaction)";
  } else {
    hint =
        " (a text of several statements runs as one transaction block: give "
        "this statement a migration of its own)";
  }
  outcome.status =
      Status(outcome.status.kind(), outcome.status.message() + hint);
  return outcome;
}

Result<std::vector<SectionStep>> SqlSession::SectionSteps(
    const Migration& lm, const UpDown& mig, Direction updown,
    const std::string& checksum) {
  // Stored SQL may have changed how the server reads a backslash.
  if (Db != nullptr) writer_->set_backslash_escapes(Db->BackslashEscapes());
  // A table rebuilt is rebuilt from what the database holds now, which
  // earlier migrations of the pass may have changed.
  std::optional<TableSchema> current;
  if (std::optional<RecordTable> rebuilt = writer_->TableToRebuild(mig);
      rebuilt && Db != nullptr) {
    QF_ASSIGN_OR_RETURN(current, TableSchemaOf(*rebuilt));
  }
  QF_ASSIGN_OR_RETURN(std::vector<std::string> statements,
                      writer_->Translate(mig, DirectionWord(updown),
                                         current ? &*current : nullptr));
  using Kind = SectionStep::Kind;
  std::vector<SectionStep> steps;
  steps.reserve(statements.size() + 3);
  for (std::string& statement : statements) {
    steps.push_back({Kind::kGenerated, std::move(statement)});
  }
  if (!mig.Sql.empty()) steps.push_back({Kind::kStoredSql, mig.Sql});
  using C = SqlWriter::Checksums;
  using H = SqlWriter::History;
  if (updown == Direction::kUp) {
    steps.push_back({Kind::kChecksumRow,
                     writer_->checksumStatement(C::kApply, lm.ID, checksum)});
    steps.push_back(
        {Kind::kHistoryRow, writer_->historyStatement(H::kInsert, lm.ID)});
  } else {
    steps.push_back(
        {Kind::kHistoryRow, writer_->historyStatement(H::kDelete, lm.ID)});
    steps.push_back(
        {Kind::kChecksumRow, writer_->checksumStatement(C::kDelete, lm.ID)});
  }
  return steps;
}

// A section with more than one statement-yielding record fails before
// anything runs (SqlWriter::Translate); the first failing statement ends
// it with its error and leaves the history row unchanged.
SectionRun SqlSession::ProcessNow(const Migration& lm, const UpDown& mig,
                                  Direction updown,
                                  const std::string& checksum) {
  SectionRun run;
  if (VersionIsZero(lm.ID)) return run;
  console_.Write("Executing ID :  ");
  console_.Print(lm.ID);
  NoteSection(lm, mig);
  if (unit_ == nullptr) {
    if (Status sent = SendSessionTimeouts(); !sent.ok()) {
      run.status = std::move(sent);
      return run;
    }
  }
  Result<std::vector<SectionStep>> steps =
      SectionSteps(lm, mig, updown, checksum);
  if (!steps.ok()) {
    run.status = steps.status();
    return run;
  }
  if (Status index = CheckIndexDrop(lm, mig, updown); !index.ok()) {
    run.status = std::move(index);
    return run;
  }
  run.steps = std::move(steps).value();
  if (Status adjusted = AdjustSteps(mig, run.steps); !adjusted.ok()) {
    run.status = std::move(adjusted);
    run.steps.clear();
    return run;
  }
  if (unit_ == nullptr) {
    if (CallOutcome ready = BeforeSection(mig); !ready.ok()) {
      run.lock_timeout = ready.failure == FailureKind::kWaitTimeout;
      run.connection_lost = ready.failure == FailureKind::kConnectionLost;
      run.status = std::move(ready.status);
      run.steps.clear();
      return run;
    }
  }
  in_flight_ = InFlight(lm.ID, updown);
  // Inside a transaction the history row fences the migration: it fails,
  // and the transaction with it, once the lock row is not this run's. A
  // pass's one transaction is fenced before its COMMIT instead (EndPass):
  // a row lock it took at its first migration would hold the heartbeat
  // back until then.
  if (table_lock_ != nullptr && unit_ != nullptr && !pass_open()) {
    for (SectionStep& step : run.steps) {
      if (step.kind != SectionStep::Kind::kHistoryRow) continue;
      step.sql = table_lock_->FencedHistory(updown == Direction::kUp
                                                ? SqlWriter::History::kInsert
                                                : SqlWriter::History::kDelete,
                                            lm.ID);
    }
  }
  CallOutcome outcome = WithHeartbeat([&]() -> CallOutcome {
    if (unit_ != nullptr && unit_->begin_deferred) {
      return RunBatched(run.steps, /*transaction=*/true);
    }
    if (unit_ == nullptr && traits_.batches_statements) {
      return RunBatched(run.steps, /*transaction=*/false);
    }
    return RunEach(run.steps, mig);
  });
  run.status = std::move(outcome.status);
  run.connection_lost = outcome.failure == FailureKind::kConnectionLost;
  run.lock_timeout = outcome.failure == FailureKind::kWaitTimeout;
  return run;
}

// Outside a transaction under a table lock, the fence naming the
// migration goes before its first statement (inside one, its history row
// is fenced).
CallOutcome SqlSession::RunEach(std::vector<SectionStep>& steps,
                                const UpDown& mig) {
  CallOutcome outcome;
  if (unit_ == nullptr && table_lock_ != nullptr) {
    outcome = SendFence(in_flight_);
    if (!outcome.ok()) return outcome;
  }
  bool checked = false;
  for (SectionStep& step : steps) {
    if (!checked && step.kind != SectionStep::Kind::kGenerated) {
      checked = true;
      if (Status valid = AfterGenerated(mig); !valid.ok()) {
        outcome.status = std::move(valid);
        break;
      }
    }
    outcome = RunStep(step);
    if (!outcome.ok()) break;
    // Stored SQL that ended the pass's transaction must not be followed
    // by statements that would then commit on their own.
    if (Status open = PassStillOpen(); !open.ok()) {
      outcome.status = open;
      break;
    }
  }
  return outcome;
}

Result<TableSchema> SqlSession::TableSchemaOf(const RecordTable& table) {
  if (Db == nullptr) return NotConnected();
  if (traits_.table_schema == nullptr) {
    return Status(ErrorKind::kDatabase,
                  "this database does not rebuild tables");
  }
  QF_ASSIGN_OR_RETURN(std::vector<std::vector<std::string>> rows,
                      Db->QueryRows(traits_.table_schema(*writer_, table)));
  TableSchema out;
  for (std::vector<std::string>& row : rows) {
    if (row.size() < 2) continue;
    if (row[0] == "table") {
      out.create = std::move(row[1]);
    } else {
      out.dependents.push_back(std::move(row[1]));
    }
  }
  return out;
}

CallOutcome SqlSession::RunStep(SectionStep& step) {
  CallOutcome outcome;
  const bool traced = pass_ != nullptr && pass_->tracer != nullptr;
  switch (step.kind) {
    case SectionStep::Kind::kGenerated:
      outcome = traced ? TracedStep(step) : execQuery(step.sql);
      break;
    case SectionStep::Kind::kStoredSql:
      outcome = traced ? TracedStep(step) : directSQL(step.sql);
      break;
    case SectionStep::Kind::kChecksumRow:
      outcome = RecordChecksum(step.sql);
      break;
    case SectionStep::Kind::kHistoryRow:
      outcome = RecordHistory(step.sql);
      break;
  }
  if (outcome.ok()) {
    step.outcome = SectionStep::Outcome::kApplied;
    return outcome;
  }
  step.outcome = outcome.failure == FailureKind::kConnectionLost
                     ? SectionStep::Outcome::kUnknown
                     : SectionStep::Outcome::kFailed;
  step.statements_completed = outcome.statements_completed;
  return outcome;
}

}  // namespace quillfen
