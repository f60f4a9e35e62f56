// The session's side of a rehearsal's trace: its statements sent one at a
// time, each between the tracer's two looks.
#include "dialect/statement_trace.h"

#include <chrono>

#include "dialect/session.h"
#include "pgparse/pg_parser.h"

namespace quillfen {
namespace {

// The statements of `sql` as the server would run them one by one; the
// text as one when the grammar refuses it (the server then says why).
std::vector<std::string> Pieces(const std::string& sql) {
  Result<std::vector<PgStatement>> parsed = ParsePostgres(sql);
  if (!parsed.ok() || parsed->empty()) return {sql};
  std::vector<std::string> pieces;
  for (PgStatement& s : *parsed) pieces.push_back(std::move(s.text));
  return pieces;
}

}  // namespace

std::unique_ptr<StatementTracer> SqlSession::NewTracer() {
  if (Db == nullptr || traits_.db_type != DbType::kPostgres) return nullptr;
  return NewPostgresTracer(*Db, *writer_);
}

std::vector<StatementTrace> SqlSession::TakeTrace() {
  return std::exchange(traced_, {});
}

CallOutcome SqlSession::TracedStep(SectionStep& step) {
  console_.Write(traits_.console_prefix);
  console_.Print(step.sql);
  console_.Flush();
  const std::vector<std::string> pieces =
      step.kind == SectionStep::Kind::kStoredSql ? Pieces(step.sql)
                                                 : std::vector{step.sql};
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (Status s = tracer_->Before(); !s.ok()) return {s};
    const auto start = std::chrono::steady_clock::now();
    CallOutcome outcome = Db->Execute(pieces[i]);
    const std::chrono::duration<double, std::milli> took =
        std::chrono::steady_clock::now() - start;
    if (!outcome.ok()) {
      outcome.statements_completed = i;
      return WithTransactionHint(std::move(outcome), in_transaction_);
    }
    Result<StatementTrace> trace = tracer_->After(pieces[i], took.count());
    if (!trace.ok()) return {trace.status()};
    traced_.push_back(std::move(trace).value());
  }
  return {};
}

}  // namespace quillfen
