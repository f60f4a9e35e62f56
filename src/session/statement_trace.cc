// The session's side of a rehearsal's trace: a migration's statements sent
// one at a time (stored SQL split as the server would split it, printed as
// one), each between the tracer's two looks.
#include "session/statement_trace.h"

#include <chrono>

#include "pgparse/pg_parser.h"
#include "session/session.h"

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
  if (Db == nullptr || traits_.tracer == nullptr) return nullptr;
  return traits_.tracer(*Db, *writer_);
}

CallOutcome SqlSession::TracedStep(SectionStep& step) {
  console_.Write(facts_.console_prefix);
  console_.Print(step.sql);
  console_.Flush();
  StatementTracer& tracer = *pass_->tracer;
  const std::vector<std::string> pieces =
      step.kind == SectionStep::Kind::kStoredSql ? Pieces(step.sql)
                                                 : std::vector{step.sql};
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (Status s = tracer.Before(); !s.ok()) return {s};
    const auto start = std::chrono::steady_clock::now();
    CallOutcome outcome = Db->Execute(pieces[i]);
    const std::chrono::duration<double, std::milli> took =
        std::chrono::steady_clock::now() - start;
    if (!outcome.ok()) {
      outcome.statements_completed = i;
      return WithTransactionHint(std::move(outcome), unit_ != nullptr);
    }
    Result<StatementTrace> trace = tracer.After(pieces[i], took.count());
    if (!trace.ok()) return {trace.status()};
    traced_.push_back(std::move(trace).value());
  }
  return {};
}

}  // namespace quillfen
