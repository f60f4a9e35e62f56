/*
 * Opens the run's single connection, creates the history and checksum tables, and runs the
 * sections of migrations against the database. Init retries the connection as its options allow,
 * then rebuilds the SQL writer with the configured names; until then operations that need the
 * connection return the NotConnected error. ProcessNow turns a section into an ordered list of
 * steps and runs them one by one or joined into batched texts, recording an outcome in each step
 * it reached. The transaction flags and the pass state, shared with the code that begins and ends
 * migrations, decide which route is taken and which hint an error gets.
 */
#include "dialect/session.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "document/version.h"
#include "platform/secrets.h"
#include "sql/name_limit.h"

namespace quillfen {

// The catalogue and console are kept by reference, so both must outlive the session. The writer
// made here has empty names, which makes it unfit for statements on the history tables until
// InitWith replaces it.
SqlSession::SqlSession(SessionTraits traits, const Catalogue& catalogue,
                       Console& console)
    : traits_(traits),
      catalogue_(catalogue),
      console_(console),
      writer_(NewSqlWriter(traits.db_type, catalogue, SqlNames{})) {}

Status SqlSession::Init(const Config& c, const ConnectOptions& options) {
  return InitWith(c, false, options);
}

Status SqlSession::InitReadOnly(const Config& c,
                                const ConnectOptions& options) {
  return InitWith(c, true, options);
}

// Makes at least one attempt, whatever the wait. Only an unreachable or read-only server is worth
// another try; a failure of another kind goes back to the caller at once, as does the first
// failure when the wait is zero.
Result<std::unique_ptr<Connection>> SqlSession::OpenWaiting(
    const Config& c, bool read_only, const ConnectOptions& options) {
  using Clock = std::chrono::steady_clock;
  constexpr int kAttemptSeconds = 10;
  // The steady clock keeps the deadline right when the system time is changed during the wait.
  const Clock::time_point deadline = Clock::now() + options.wait;
  std::chrono::milliseconds pause{100};
  bool announced = false;
  for (;;) {
    int timeout = kAttemptSeconds;
    if (options.wait.count() > 0) {
      // Rounding up and the lower bound of 1 keep the timeout from reaching zero. With 3.2 seconds
      // left the attempt gets 4, with 25 left it gets 10, and at the deadline itself it still gets
      // 1, so the whole wait can overrun slightly.
      const auto left =
          std::chrono::ceil<std::chrono::seconds>(deadline - Clock::now());
      timeout = static_cast<int>(
          std::clamp<std::int64_t>(left.count(), 1, kAttemptSeconds));
    }
    Result<std::unique_ptr<Connection>> db = Open(c, read_only, timeout);
    // A standby may become the primary, or a list of servers gain one.
    const bool may_come =
        !db.ok() && (db.status().kind() == ErrorKind::kUnreachable ||
                     db.status().kind() == ErrorKind::kReadOnlyServer);
    if (!may_come || options.wait.count() == 0) {
      return db;
    }
    const std::string what =
        std::string(traits_.display_name) + " at " + Address(c);
    const Clock::time_point now = Clock::now();
    // Tested after the attempt, not before it, so the sleep that ends at the deadline is still
    // followed by one last try. The last error is carried in the message.
    if (now >= deadline) {
      return Status(ErrorKind::kGaveUpWaiting,
                    "Gave up after " + std::to_string(options.wait.count()) +
                        (options.wait.count() == 1 ? " second" : " seconds") +
                        " waiting for " + what + ": " + db.status().message());
    }
    if (!announced) {
      console_.PrintStatus(
          Label::kInfo,
          "Waiting up to " + std::to_string(options.wait.count()) +
              (options.wait.count() == 1 ? " second" : " seconds") + " for " +
              what + "...");
      console_.Flush();
      announced = true;
    }
    // The sleep is cut to the time left, so a long pause cannot run past the deadline.
    std::this_thread::sleep_for(
        std::min<Clock::duration>(pause, deadline - now));
    // The pauses run 100, 200, 400, 800 and then 1000 milliseconds for each later one.
    pause = std::min(pause * 2, std::chrono::milliseconds(1000));
  }
}

Status SqlSession::InitWith(const Config& c, bool read_only,
                            const ConnectOptions& options) {
  // Nothing in the session changes until the connection is open, so a failed Init leaves its
  // fields as they were.
  Result<std::unique_ptr<Connection>> db = OpenWaiting(c, read_only, options);
  if (!db.ok()) return db.status();
  Db = std::move(*db);
  migrationTableName = c.MigrationTableName;
  localConfig = c;
  // Only the session's copy is wiped; the caller's configuration still holds the password.
  WipeSecret(localConfig.DbPassword);  // connecting was its only use
  bTQ = std::string(FactsOf(traits_.db_type).quote);
  // Replacing the writer destroys the old one, so a reference obtained from writer() before Init
  // must not be used afterwards. The quote has to be set first because it is passed in here.
  writer_ = NewSqlWriter(
      traits_.db_type, catalogue_,
      SqlNames{bTQ, c.IndexPrefix, c.IndexSuffix, c.MigrationTableName});
  return Status::Ok();
}

Status SqlSession::NotConnected() const {
  return Status(ErrorKind::kDatabase,
                "no database connection: the dialect is not initialised");
}

Status SqlSession::CreateMigrationTable() {
  Result<CreatedTables> made = CreateTables(HistoryCreation::kAlways);
  if (!made.ok()) return made.status();
  console_.Log("Table Created Successfully.");
  return Status::Ok();
}

Result<CreatedTables> SqlSession::CreateMissingTables() {
  return CreateTables(HistoryCreation::kIfMissing);
}

Result<CreatedTables> SqlSession::CreateTables(HistoryCreation history) {
  if (Db == nullptr) return NotConnected();
  // Checked before BEGIN, so a name that is too long is refused with nothing sent to the database.
  QF_RETURN_IF_ERROR(CheckChecksumTableName());
  // PostgreSQL and SQLite create both tables or neither; a pass's open
  // transaction takes them in, so that a rehearsal leaves nothing behind.
  const bool transaction = history != HistoryCreation::kNever &&
                           !BeginStatement().empty() && !Db->InTransaction();
  if (transaction) QF_RETURN_IF_ERROR(Db->Execute("BEGIN").status);
  // Undoes only a transaction this call opened, leaving a pass's transaction to its owner.
  // InTransaction is asked again because the transaction may already be over by then.
  auto fail = [&](Status s) {
    if (transaction && Db->InTransaction()) Db->Execute("ROLLBACK");
    return s;
  };
  CreatedTables created;
  if (history == HistoryCreation::kAlways) {
    Status s =
        Db->Execute(writer_->historyStatement(SqlWriter::History::kCreate))
            .status;
    if (!s.ok()) return fail(s);
    created.history = true;
  } else if (history == HistoryCreation::kIfMissing) {
    // Several first runs may make it at once: EnsureTable lets one win.
    Result<bool> made = EnsureTable(CompanionTable::kHistory);
    if (!made.ok()) return fail(made.status());
    created.history = *made;
  }
  Result<bool> made = EnsureTable(CompanionTable::kChecksums);
  if (!made.ok() && !transaction && created.history) {
    // On MySQL, where BeginStatement is empty, the history table just made cannot be rolled back,
    // so the error says which of the two tables exists. The error kind is kept.
    const Status& s = made.status();
    return Status(s.kind(), s.message() + " (the history table " +
                                migrationTableName +
                                " was created, its checksum table " +
                                writer_->checksumTable() +
                                " was not: the next up, down or redo "
                                "creates it)");
  }
  if (!made.ok()) return fail(made.status());
  created.checksums = *made;
  // Going through fail rolls back a COMMIT that failed and left the transaction open; after a
  // successful one no transaction is open and the status passes through unchanged.
  if (transaction) QF_RETURN_IF_ERROR(fail(Db->Execute("COMMIT").status));
  return created;
}

Status SqlSession::CheckChecksumTableName() const {
  Status history =
      sql::CheckNameLength(traits_.db_type, "table", migrationTableName);
  if (!history.ok()) {
    return Status(ErrorKind::kSettings,
                  "The history table name is too long: " + history.message() +
                      ". Choose a shorter one (-migTableName).");
  }
  // The checksum table's name is derived from the history table's, so it can break the limit when
  // the history name alone does not.
  const std::string name = writer_->checksumTable();
  const std::optional<sql::NameLimit> limit = sql::NameLimitOf(traits_.db_type);
  // A name of exactly the limit is accepted: with a limit of 63, a length of 63 passes and 64 is
  // refused. A database without a limit passes here too.
  if (!limit || sql::NameLength(name, *limit) <= limit->most) {
    return Status::Ok();
  }
  return Status(ErrorKind::kSettings,
                "The checksum table " + name + " beside the history table " +
                    migrationTableName + " would have a name longer than " +
                    std::string(traits_.display_name) + " allows (" +
                    std::to_string(limit->most) +
                    "): choose a shorter history table name (-migTableName).");
}

Result<bool> SqlSession::HistoryTableExists() {
  if (Db == nullptr) return NotConnected();
  // PostgreSQL silently shortens a name that is too long, so a lookup by the full name would miss
  // the table. The check covers both names, whichever table is asked about.
  QF_RETURN_IF_ERROR(CheckChecksumTableName());
  return TableExists(migrationTableName);
}

Result<bool> SqlSession::ChecksumTableExists() {
  if (Db == nullptr) return NotConnected();
  QF_RETURN_IF_ERROR(CheckChecksumTableName());
  return TableExists(writer_->checksumTable());
}

Result<std::map<std::string, std::string>> SqlSession::RecordedChecksums() {
  if (Db == nullptr) return NotConnected();
  QF_RETURN_IF_ERROR(CheckChecksumTableName());
  Result<std::vector<std::vector<std::string>>> rows =
      Db->QueryRows(writer_->checksumStatement(SqlWriter::Checksums::kAll));
  if (!rows.ok()) {
    console_.Log("not able to read the checksum table " +
                 writer_->checksumTable());
    return rows.status();
  }
  std::map<std::string, std::string> checksums;
  // Each row is a version followed by its checksum. The strings are moved out of the rows, which
  // are not used again; if a version came twice, the later row would win.
  for (std::vector<std::string>& row : *rows) {
    if (row.size() < 2) continue;
    // CHAR(64) comes back padded on some servers.
    std::string& checksum = row[1];
    while (!checksum.empty() && checksum.back() == ' ') checksum.pop_back();
    checksums[std::move(row[0])] = std::move(checksum);
  }
  return checksums;
}

// Unlike execQuery, this does not print the statement; only a failure leaves a line in the log.
CallOutcome SqlSession::RecordHistory(const std::string& sql) {
  if (Db == nullptr) return {NotConnected()};
  CallOutcome outcome = Db->Execute(sql);
  if (!outcome.ok()) {
    console_.Log("not able to add version to the existing migration table");
  }
  return outcome;
}

CallOutcome SqlSession::RecordChecksum(const std::string& sql) {
  if (Db == nullptr) return {NotConnected()};
  CallOutcome outcome = Db->Execute(sql);
  if (!outcome.ok()) LogRecordFailure(SectionStep::Kind::kChecksumRow);
  return outcome;
}

// RunBatch needs these lines too, since its rows do not pass through RecordHistory or
// RecordChecksum. The history wording is repeated in RecordHistory, so change both together.
void SqlSession::LogRecordFailure(SectionStep::Kind kind) {
  console_.Log(kind == SectionStep::Kind::kChecksumRow
                   ? "not able to update the checksum table " +
                         writer_->checksumTable()
                   : "not able to add version to the existing migration "
                     "table");
}

CallOutcome SqlSession::execQuery(const std::string& query) {
  if (Db == nullptr) return {NotConnected()};
  console_.Write(traits_.console_prefix);
  console_.Print(query);
  // Flushed before the call so that the statement can be seen while it is still running.
  console_.Flush();
  return WithTransactionHint(Db->Execute(query), in_transaction_);
}

CallOutcome SqlSession::directSQL(const std::string& query) {
  return execQuery(query);
}

// Appends advice to the message and keeps the error kind. An outcome with another cause is
// returned untouched.
CallOutcome SqlSession::WithTransactionHint(CallOutcome outcome,
                                            bool in_transaction) const {
  if (outcome.ok() || outcome.failure != FailureKind::kRefusesTransaction) {
    return outcome;
  }
  // PostgreSQL runs a text of several statements as one transaction block
  // too, so without the migration's transaction the way out is another.
  std::string hint;
  // The pass is tested first because -noTransaction, the advice of the next branch, would not take
  // a statement out of a transaction that spans the whole pass.
  if (pass_.one_transaction) {
    hint = pass_.rehearsal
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
  Result<std::vector<std::string>> statements =
      writer_->Translate(mig, DirectionWord(updown));
  if (!statements.ok()) return statements.status();
  using Kind = SectionStep::Kind;
  std::vector<SectionStep> steps;
  // The three extra places are for the stored SQL, the checksum row and the history row.
  steps.reserve(statements->size() + 3);
  for (std::string& statement : *statements) {
    steps.push_back({Kind::kGenerated, std::move(statement)});
  }
  if (!mig.Sql.empty()) steps.push_back({Kind::kStoredSql, mig.Sql});
  using C = SqlWriter::Checksums;
  using H = SqlWriter::History;
  // The history row is written last going up and deleted first going down. When the steps commit
  // one by one, a failure between the two can therefore leave a checksum without a history row,
  // but not a history row whose checksum step was skipped. RunBatched relies on these two being
  // the last steps.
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

// Whether a migration is due (recorded or not, newer or older) is the
// caller's decision.
SectionRun SqlSession::ProcessNow(const Migration& lm, const UpDown& mig,
                                  Direction updown,
                                  const std::string& checksum) {
  SectionRun run;
  // A zero version has nothing to run: the default result goes back with no steps, and nothing is
  // printed or sent.
  if (VersionIsZero(lm.ID)) return run;
  console_.Write("Executing ID :  ");
  console_.Print(lm.ID);
  Result<std::vector<SectionStep>> steps =
      SectionSteps(lm, mig, updown, checksum);
  if (!steps.ok()) {
    run.status = steps.status();
    return run;
  }
  // Comes before any step is sent, and before the steps are handed to the result, so a refused
  // section reports none.
  if (Status index = CheckIndexDrop(lm, mig, updown); !index.ok()) {
    run.status = std::move(index);
    return run;
  }
  run.steps = std::move(steps).value();
  CallOutcome outcome;
  // BeginMigration left its BEGIN unsent, so the batch has to open the transaction itself; running
  // the steps singly here would leave them outside it.
  if (begin_deferred_) {
    outcome = RunBatched(run.steps, /*transaction=*/true);
  } else if (!in_transaction_ && BatchesStatements()) {
    outcome = RunBatched(run.steps, /*transaction=*/false);
  } else {
    for (SectionStep& step : run.steps) {
      outcome = RunStep(step);
      if (!outcome.ok()) break;
      // Stored SQL that ended the pass's transaction must not be followed
      // by statements that would then commit on their own.
      if (Status open = PassStillOpen(); !open.ok()) {
        // The step that ended the transaction keeps its applied outcome; the failure is reported
        // for the section, and the later steps are not run.
        outcome.status = open;
        break;
      }
    }
  }
  run.status = std::move(outcome.status);
  run.connection_lost = outcome.failure == FailureKind::kConnectionLost;
  return run;
}

CallOutcome SqlSession::RunBatched(std::vector<SectionStep>& steps,
                                   bool transaction) {
  if (Db == nullptr) return {NotConnected()};
  // Cleared before sending, so the same BEGIN cannot be sent a second time.
  begin_deferred_ = false;
  // The history and checksum rows come last.
  const size_t rows = steps.size() - 2;
  // Stored SQL may hold several statements, so its results cannot be matched to the rows after it.
  // Two generated statements, stored SQL and the rows make 5 steps: rows is 3, and the texts are
  // steps 0 to 2 and steps 3 to 4. Without stored SQL, all go in one text.
  if (rows == 0 || steps[rows - 1].kind != SectionStep::Kind::kStoredSql) {
    return RunBatch(steps, 0, steps.size(), transaction, transaction);
  }
  CallOutcome first = RunBatch(steps, 0, rows, transaction, false);
  if (!first.ok()) return first;
  if (Status open = PassStillOpen(); !open.ok()) return {open};
  return RunBatch(steps, rows, steps.size(), false, transaction);
}

// Sends the steps as one text and works out from the number of statements that succeeded where it
// stopped. For "BEGIN; A; B; checksum; history; COMMIT" with 3 run, one is BEGIN's, A and B take
// the other two, and the checksum row is the one that failed. Steps after the failed one are
// neither printed nor given an outcome.
CallOutcome SqlSession::RunBatch(std::vector<SectionStep>& steps, size_t first,
                                 size_t end, bool begin, bool commit) {
  using Kind = SectionStep::Kind;
  using Outcome = SectionStep::Outcome;
  // Saved because the member is cleared below, before the hint is chosen.
  const bool in_transaction = in_transaction_;
  std::string text = begin ? UnitOpen() : "";
  for (size_t i = first; i < end; ++i) {
    if (!text.empty()) text += "; ";
    text += steps[i].sql;
  }
  if (commit) text += "; " + UnitClose();
  auto print = [this](const SectionStep& step) {
    if (step.kind != Kind::kHistoryRow && step.kind != Kind::kChecksumRow) {
      console_.Write(traits_.console_prefix);
      console_.Print(step.sql);
    }
  };
  // The first line before sending, as execQuery prints it; the others once
  // the results show their statement was reached.
  if (first < end) print(steps[first]);
  console_.Flush();
  CallOutcome outcome = Db->ExecuteBatch(text);
  const bool lost = outcome.failure == FailureKind::kConnectionLost;
  size_t run = outcome.statements_run;
  if (!outcome.ok() || commit) in_transaction_ = false;
  if (begin) {
    if (run == 0) {  // BEGIN itself failed: no step ran
      // With the connection lost, the server may have gone on past BEGIN, so the first step cannot
      // be called failed.
      if (lost && first < end) steps[first].outcome = Outcome::kUnknown;
      return outcome;
    }
    // Takes out BEGIN's own result, so that the count covers only the steps.
    --run;
  }
  for (size_t i = first; i < end; ++i) {
    SectionStep& step = steps[i];
    if (i != first) print(step);
    // Stored SQL, the last step of its text, owns every result left.
    const bool rest = step.kind == Kind::kStoredSql;
    if (outcome.ok() || (!rest && run > 0)) {
      step.outcome = Outcome::kApplied;
      if (run > 0) --run;
      continue;
    }
    step.outcome = lost ? Outcome::kUnknown : Outcome::kFailed;
    // If a generated statement and two of three stored ones succeeded, the generated step has used
    // up one result and the remaining 2 are the stored SQL's completed statements.
    step.statements_completed = rest ? run : 0;
    if (step.kind == Kind::kHistoryRow || step.kind == Kind::kChecksumRow) {
      LogRecordFailure(step.kind);
      return outcome;
    }
    return WithTransactionHint(std::move(outcome), in_transaction);
  }
  return outcome;  // Ok, or the COMMIT failed
}

CallOutcome SqlSession::RunStep(SectionStep& step) {
  CallOutcome outcome;
  switch (step.kind) {
    case SectionStep::Kind::kGenerated:
      // With a tracer, the step goes through TracedStep, which does the printing that execQuery
      // would do. The checksum and history rows are not traced.
      outcome = tracer_ ? TracedStep(step) : execQuery(step.sql);
      break;
    case SectionStep::Kind::kStoredSql:
      outcome = tracer_ ? TracedStep(step) : directSQL(step.sql);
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
  // When the connection breaks, the statement may or may not have taken effect on the server, so
  // it is marked unknown instead of failed.
  step.outcome = outcome.failure == FailureKind::kConnectionLost
                     ? SectionStep::Outcome::kUnknown
                     : SectionStep::Outcome::kFailed;
  step.statements_completed = outcome.statements_completed;
  return outcome;
}

}  // namespace quillfen
