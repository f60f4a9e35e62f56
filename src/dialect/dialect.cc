/*
 * Builds and runs the SQL that applies one migration and keeps its history table, on the
 * connection InitWith opens. ProcessNow turns a section into an ordered list of steps: the
 * translated statements, then stored SQL, then the history row. It sends them one by one through
 * RunStep or joined in one or two texts through RunBatched. Both paths write each step's outcome
 * into steps_, which LastSteps exposes. Init has to succeed first, since the operations that need
 * the connection return NotConnected without it, and every failure is judged from what
 * Db->last_call() holds straight after the call.
 */
#include "dialect/dialect.h"

#include <algorithm>

#include "dialect/sql_text.h"
#include "platform/secrets.h"

namespace quillfen {

// The console is kept by reference, so it has to outlive the dialect.
SqlDialect::SqlDialect(DialectTraits traits, Console& console)
    : traits_(traits), console_(console) {}

Status SqlDialect::Init(const Config& c) { return InitWith(c, false); }

Status SqlDialect::InitReadOnly(const Config& c) { return InitWith(c, true); }

Status SqlDialect::InitWith(const Config& c, bool read_only) {
  Result<std::unique_ptr<Connection>> db = Open(c, read_only);
  // A failed Open returns before any member changes, so Db and the settings stay as they were.
  if (!db.ok()) return db.status();
  Db = std::move(*db);
  migrationTableName = c.MigrationTableName;
  localConfig = c;
  WipeSecret(localConfig.DbPassword);  // connecting was its only use
  bTQ = std::string(traits_.quote);
  return Status::Ok();
}

std::string SqlDialect::Name(std::string_view name) const {
  return sql::Quoted(name, bTQ);
}

Status SqlDialect::NotConnected() const {
  return Status::Runtime(
      "no database connection: the dialect is not initialised", Report::kLog);
}

std::string SqlDialect::historyStatement(History which,
                                         const std::string& version) const {
  const std::string table = Name(migrationTableName);
  const std::string column = Name("version");
  // The version enters the statements as an escaped text literal, so a quote inside it stays part
  // of the value compared or stored.
  const std::string v = sql::Literal(version, traits_.backslash_escapes);
  switch (which) {
    case History::kCreate:
      return "CREATE TABLE " + table + " (" + column + " VARCHAR(15))";
    case History::kLast:
      return "SELECT max(" + column + ") FROM " + table;
    case History::kAll:
      return "SELECT " + column + " FROM " + table;
    case History::kCheck:
      return "SELECT " + column + " FROM " + table + " WHERE " + column + "=" +
             v;
    case History::kInsert:
      return "INSERT INTO " + table + "(" + column + ") VALUES (" + v + ")";
    case History::kDelete:
      return "DELETE FROM " + table + " WHERE " + column + "=" + v;
  }
  return "";
}

Status SqlDialect::CreateMigrationTable() {
  if (Db == nullptr) return NotConnected();
  QF_RETURN_IF_ERROR(Db->Execute(historyStatement(History::kCreate)));
  console_.Log("Table Created Successfully.");
  return Status::Ok();
}

Result<std::string> SqlDialect::GetLastMigrationNo() {
  if (Db == nullptr) return NotConnected();
  Result<std::optional<std::string>> v =
      Db->QueryValue(historyStatement(History::kLast));
  if (!v.ok()) {
    console_.Log(migrationTableName + " table doesn't exists");
    return v.status();
  }
  // An empty history is no error: when the query yields no value, the caller gets an empty string.
  return v->value_or("");
}

Result<std::vector<std::string>> SqlDialect::RecordedVersions() {
  if (Db == nullptr) return NotConnected();
  Result<std::vector<std::string>> rows =
      Db->QueryColumn(historyStatement(History::kAll));
  if (!rows.ok()) {
    console_.Log(migrationTableName + " table doesn't exists");
    return rows.status();
  }
  // Byte order, whatever the server's collation.
  std::sort(rows->begin(), rows->end());
  return rows;
}

Result<bool> SqlDialect::checkMigrationExecutedForID(const std::string& id) {
  if (Db == nullptr) return NotConnected();
  Result<std::optional<std::string>> v =
      Db->QueryValue(historyStatement(History::kCheck, id));
  if (!v.ok()) {
    console_.Log("couldn't able to execute the check version query...");
    return v.status();
  }
  // A row whose version is empty text counts as not recorded, just like no row.
  return v->has_value() && !v->value().empty();
}

Status SqlDialect::RecordHistory(const std::string& sql) {
  if (Db == nullptr) return NotConnected();
  Status s = Db->Execute(sql);
  if (!s.ok()) {
    console_.Log("not able to add version to the existing migration table");
  }
  return s;
}

Status SqlDialect::execQuery(const std::string& query) {
  if (Db == nullptr) return NotConnected();
  console_.Write(traits_.console_prefix);
  console_.Print(query);
  // Flushed before the statement is sent, so that its text is already visible while a slow one
  // runs or after one that never returns.
  console_.Flush();
  return WithTransactionHint(Db->Execute(query), in_transaction_);
}

// Reads the failure of the latest call only, so it must be asked before the connection is used for
// anything else. Without a connection nothing can be lost, and the answer is false.
bool SqlDialect::ConnectionLost() const {
  return Db != nullptr &&
         Db->last_call().failure == FailureKind::kConnectionLost;
}

Status SqlDialect::WithTransactionHint(Status s, bool in_transaction) const {
  // Db is used unchecked here: callers arrive only after a call on it, and the failure kind read
  // is that call's.
  if (s.ok() || Db->last_call().failure != FailureKind::kRefusesTransaction) {
    return s;
  }
  // PostgreSQL runs a text of several statements as one transaction block
  // too, so without the migration's transaction the way out is another.
  return Status::Runtime(
      s.message() +
          (in_transaction
               ? " (this statement cannot run inside the migration's "
                 "transaction: run this migration with -noTransaction)"
               : " (a text of several statements runs as one transaction "
                 "block: give this statement a migration of its own)"),
      s.report());
}

Status SqlDialect::directSQL(const std::string& query) {
  return execQuery(query);
}

// Whether a migration is due (recorded or not, newer or older) is the
// caller's decision.
Status SqlDialect::ProcessNow(const Migration& lm, const UpDown& mig,
                              Direction updown) {
  // Cleared before the zero check, so a skipped version leaves no steps of the migration before it
  // in LastSteps.
  steps_.clear();
  if (sql::VersionIsZero(lm.ID)) return Status::Ok();
  console_.Write("Executing ID :  ");
  console_.Print(lm.ID);
  Result<std::vector<std::string>> statements =
      Translate(mig, DirectionWord(updown));
  if (!statements.ok()) return statements.status();
  using Kind = SectionStep::Kind;
  for (const std::string& statement : *statements) {
    steps_.push_back({Kind::kGenerated, statement});
  }
  if (!mig.Sql.empty()) steps_.push_back({Kind::kStoredSql, mig.Sql});
  // The history row goes last, so a version is recorded or removed only after its statements;
  // RunBatched also finds the row by this position.
  steps_.push_back(
      {Kind::kHistoryRow,
       historyStatement(
           updown == Direction::kUp ? History::kInsert : History::kDelete,
           lm.ID)});
  if (begin_deferred_) return RunBatched(/*transaction=*/true);
  if (!in_transaction_ && BatchesStatements()) {
    return RunBatched(/*transaction=*/false);
  }
  // The first failing step ends the loop, and the steps after it keep their initial outcome.
  for (SectionStep& step : steps_) QF_RETURN_IF_ERROR(RunStep(step));
  return Status::Ok();
}

Status SqlDialect::RunBatched(bool transaction) {
  if (Db == nullptr) return NotConnected();
  // Cleared before anything is sent, so this BEGIN is not sent a second time by a later
  // ProcessNow.
  begin_deferred_ = false;
  const size_t history = steps_.size() - 1;  // the history row comes last
  // A section holding nothing has the history row as its only step; testing for 0 first keeps
  // history - 1 from wrapping around.
  if (history == 0 || steps_[history - 1].kind != SectionStep::Kind::kStoredSql) {
    return RunBatch(0, steps_.size(), transaction, transaction);
  }
  // Steps A, stored SQL and row give "BEGIN; A; stored" and then "row; COMMIT". The second text is
  // sent only if the first succeeded.
  QF_RETURN_IF_ERROR(RunBatch(0, history, transaction, false));
  return RunBatch(history, steps_.size(), false, transaction);
}

Status SqlDialect::RunBatch(size_t first, size_t end, bool begin,
                            bool commit) {
  using Kind = SectionStep::Kind;
  // Remembered here because in_transaction_ is cleared below, before the hint at the end of the
  // loop needs to know how the statement ran.
  const bool in_transaction = in_transaction_;
  std::string text = begin ? BeginStatement() : "";
  for (size_t i = first; i < end; ++i) {
    if (!text.empty()) text += "; ";
    text += steps_[i].sql;
  }
  if (commit) text += "; COMMIT";
  auto print = [this](const SectionStep& step) {
    if (step.kind != Kind::kHistoryRow) {
      console_.Write(traits_.console_prefix);
      console_.Print(step.sql);
    }
  };
  // The first line before sending, as execQuery prints it; the others once
  // the results show their statement was reached.
  if (first < end) print(steps_[first]);
  console_.Flush();
  Status s = Db->ExecuteBatch(text);
  size_t run = Db->last_call().statements_run;
  if (!s.ok() || commit) in_transaction_ = false;
  if (begin) {
    if (run == 0) {  // BEGIN itself failed: no step ran
      if (ConnectionLost()) steps_[first].outcome = SectionStep::Outcome::kUnknown;
      return s;
    }
    // BEGIN is counted among the statements run but is no step. With "BEGIN; A; B; row; COMMIT"
    // failing at B, run is 2 and becomes 1, which marks A applied and leaves B as the failed step.
    --run;
  }
  for (size_t i = first; i < end; ++i) {
    SectionStep& step = steps_[i];
    if (i != first) print(step);
    // Stored SQL, the last step of its text, owns every result left.
    const bool rest = step.kind == Kind::kStoredSql;
    // On failure, each step but stored SQL uses up one finished statement. Stored SQL may hold
    // several, so a count above 0 doesn't show that it completed: reached in a failed text, it is
    // the step that failed.
    if (s.ok() || (!rest && run > 0)) {
      step.outcome = SectionStep::Outcome::kApplied;
      if (run > 0) --run;
      continue;
    }
    step.outcome = ConnectionLost() ? SectionStep::Outcome::kUnknown
                                    : SectionStep::Outcome::kFailed;
    // If A ran and stored SQL failed at its second statement, run goes from 3 to 2 for BEGIN and
    // to 1 for A, and that 1 is what stored SQL completed.
    step.statements_completed = rest ? run : 0;
    if (step.kind == Kind::kHistoryRow) {
      console_.Log("not able to add version to the existing migration table");
      return s;
    }
    return WithTransactionHint(std::move(s), in_transaction);
  }
  return s;  // Ok, or the COMMIT failed
}

// Runs a step by its kind and keeps the result in the step itself. A lost connection gives
// kUnknown, not kFailed, because the server may have carried the statement out before the answer
// was lost.
Status SqlDialect::RunStep(SectionStep& step) {
  Status s;
  switch (step.kind) {
    case SectionStep::Kind::kGenerated:
      s = execQuery(step.sql);
      break;
    case SectionStep::Kind::kStoredSql:
      s = directSQL(step.sql);
      break;
    case SectionStep::Kind::kHistoryRow:
      s = RecordHistory(step.sql);
      break;
  }
  if (s.ok()) {
    step.outcome = SectionStep::Outcome::kApplied;
    return s;
  }
  step.outcome = ConnectionLost() ? SectionStep::Outcome::kUnknown
                                  : SectionStep::Outcome::kFailed;
  // Db is null when the step failed with NotConnected, and then there is no call to read a count
  // from.
  if (Db != nullptr) {
    step.statements_completed = Db->last_call().statements_completed;
  }
  return s;
}

}  // namespace quillfen
