// A section's steps in one text, one round trip: in the transaction
// BeginMigration left to be begun here (traits' batches_transaction),
// opened by BEGIN and closed by COMMIT; or without one
// (batches_statements), the history and checksum rows then in a
// transaction of their own (START TRANSACTION, the rows, COMMIT) after
// every other statement, so that the two are kept together or not at all.
// Stored SQL whose number of statements is not known for sure
// (divide_stored_sql, and always in a transaction) goes with the statements
// before it, the rows (and COMMIT) in a second text, so that a failure is
// still told apart as the stored SQL's or a row's. The statement lines are
// printed as execQuery prints them, each once its statement is reached. No
// transaction is left open after a failure or the COMMIT.
#include <algorithm>

#include "session/session.h"

namespace quillfen {
namespace {

bool IsRow(const SectionStep& step) {
  return step.kind == SectionStep::Kind::kHistoryRow ||
         step.kind == SectionStep::Kind::kChecksumRow;
}

}  // namespace

CallOutcome SqlSession::RunBatched(std::vector<SectionStep>& steps,
                                   bool transaction) {
  if (Db == nullptr) return {NotConnected()};
  if (unit_ != nullptr) unit_->begin_deferred = false;
  // The history and checksum rows come last.
  const size_t rows = steps.size() - 2;
  const bool stored =
      rows > 0 && steps[rows - 1].kind == SectionStep::Kind::kStoredSql;
  BatchFrame whole{.begin = transaction,
                   .commit = transaction,
                   .rows_transaction = !transaction,
                   .fence_first = table_lock_ != nullptr && !transaction};
  if (stored && !transaction && traits_.divide_stored_sql != nullptr) {
    whole.stored = traits_.divide_stored_sql(steps[rows - 1].sql);
  }
  if (!stored || whole.stored) return RunBatch(steps, 0, steps.size(), whole);
  CallOutcome first = RunBatch(
      steps, 0, rows, {.begin = transaction, .fence_first = whole.fence_first});
  if (!first.ok()) return first;
  if (Status open = PassStillOpen(); !open.ok()) return {open};
  return RunBatch(steps, rows, steps.size(),
                  {.commit = transaction, .rows_transaction = !transaction});
}

// Steps [first, end) as one text framed as `frame` says; records the steps'
// outcomes.
CallOutcome SqlSession::RunBatch(std::vector<SectionStep>& steps, size_t first,
                                 size_t end, const BatchFrame& frame) {
  using Kind = SectionStep::Kind;
  using Outcome = SectionStep::Outcome;
  const bool in_transaction = unit_ != nullptr;
  size_t rows_from = end;  // where the rows' own transaction starts
  if (frame.rows_transaction) {
    for (size_t i = first; i < end && rows_from == end; ++i) {
      if (IsRow(steps[i])) rows_from = i;
    }
  }
  std::string text;
  std::string_view separator;  // before the next statement
  auto add = [&](std::string_view sql) {
    text += separator;
    text += sql;
    separator = "; ";
  };
  // The unit's own timeouts follow its BEGIN, in the same round trip.
  const std::vector<std::string> none;
  const std::vector<std::string>& timeouts =
      frame.begin && unit_ != nullptr ? unit_->timeouts : none;
  const size_t fence =
      table_lock_ != nullptr ? table_lock_->fence_statements() : 0;
  const size_t opening =
      (frame.begin ? 1 + timeouts.size() : 0) + (frame.fence_first ? fence : 0);
  if (frame.begin) {
    add(UnitOpen());
    for (const std::string& timeout : timeouts) add(timeout);
  }
  if (frame.fence_first) add(table_lock_->Fence(in_flight_));
  for (size_t i = first; i < end; ++i) {
    if (i == rows_from) add(HistoryBeginStatement());
    add(steps[i].sql);
    // A ";" closing stored SQL already divides it from the next statement,
    // and a line comment at its end ends with its line.
    if (steps[i].kind == Kind::kStoredSql && frame.stored) {
      const bool comment = frame.stored->ends_in_line_comment;
      separator = frame.stored->terminated ? (comment ? "\n" : " ")
                                           : (comment ? "\n; " : "; ");
    }
  }
  if (rows_from < end) add("COMMIT");
  if (frame.commit) add(UnitClose());
  auto print = [this](const SectionStep& step) {
    if (!IsRow(step)) PrintStatement(step.sql);
  };
  if (first < end) print(steps[first]);
  FlushBeforeSending();
  CallOutcome outcome = WatchedBatch(text);
  const bool lost = outcome.failure == FailureKind::kConnectionLost;
  size_t run = outcome.statements_run;
  // A text that began the transaction ends it when it fails; one sent into
  // an open transaction leaves it to be rolled back (it is aborted), unless
  // its own COMMIT was reached.
  if (frame.begin && !outcome.ok()) unit_ = nullptr;
  if (opening > 0) {
    if (run < opening) {  // BEGIN or the fence failed: no step ran
      if (lost && first < end) steps[first].outcome = Outcome::kUnknown;
      return outcome;
    }
    run -= opening;
  }
  for (size_t i = first; i < end; ++i) {
    SectionStep& step = steps[i];
    if (i != first) print(step);
    if (i == rows_from) {
      if (!outcome.ok() && run == 0) {  // its START TRANSACTION failed
        RowsNotKept(steps, rows_from, end, end, lost);
        return outcome;
      }
      --run;
    }
    // Stored SQL of an unknown number of statements, the last step of its
    // text, owns every result left.
    const bool rest = step.kind == Kind::kStoredSql && !frame.stored;
    const size_t statements = step.kind == Kind::kStoredSql && frame.stored
                                  ? frame.stored->statements
                                  : 1;
    if (outcome.ok() || (!rest && run >= statements)) {
      step.outcome = Outcome::kApplied;
      run -= std::min(run, statements);
      continue;
    }
    if (i >= rows_from) {
      RowsNotKept(steps, rows_from, end, i, lost);
      return outcome;
    }
    step.outcome = lost ? Outcome::kUnknown : Outcome::kFailed;
    step.statements_completed = step.kind == Kind::kStoredSql ? run : 0;
    if (IsRow(step)) {
      LogRecordFailure(step.kind);
      return outcome;
    }
    return WithTransactionHint(std::move(outcome), in_transaction);
  }
  // Ok, or the COMMIT failed: the rows' own, or the migration's.
  if (frame.commit) unit_ = nullptr;
  if (!outcome.ok() && rows_from < end) {
    RowsNotKept(steps, rows_from, end, end, lost);
  }
  return outcome;
}

// After a failure inside the rows' own transaction, which keeps neither:
// the rows of steps [rows_from, end) not in effect, the one at `failed`
// (or, for its START TRANSACTION or COMMIT, `end`: the history row)
// failed, or with a `lost` connection the history row unknown (the COMMIT
// may have been carried out); logs the failure.
void SqlSession::RowsNotKept(std::vector<SectionStep>& steps, size_t rows_from,
                             size_t end, size_t failed, bool lost) {
  SectionStep* history = nullptr;
  for (size_t i = rows_from; i < end; ++i) {
    steps[i].outcome = SectionStep::Outcome::kNotRun;
    if (steps[i].kind == SectionStep::Kind::kHistoryRow) history = &steps[i];
  }
  SectionStep& failing = failed < end ? steps[failed] : *history;
  if (lost) {
    history->outcome = SectionStep::Outcome::kUnknown;
  } else {
    failing.outcome = SectionStep::Outcome::kFailed;
  }
  LogRecordFailure(failing.kind);
}

}  // namespace quillfen
