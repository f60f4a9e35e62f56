// The runner's side of a rehearsal's trace.
#include "runner/runner.h"
#include "runner/trace_report.h"

namespace quillfen {

// Takes the statements the session has traced and stamps each with the migration's version.
// Printing comes before the move to the end of trace_, which leaves the taken ones empty.
void Runner::ReportTrace(MigInterface& db, const std::string& version,
                         bool print) {
  std::vector<StatementTrace> traced = db.TakeTrace();
  for (StatementTrace& t : traced) t.version = version;
  if (print) {
    for (const std::string& line : TraceLines(version, traced)) {
      console_.Print(line);
    }
  }
  trace_.insert(trace_.end(), std::make_move_iterator(traced.begin()),
                std::make_move_iterator(traced.end()));
}

}  // namespace quillfen
