// A rehearsal's trace as the run prints it after each migration, and as
// the JSON that -trace=FILE holds.
#ifndef QUILLFEN_RUNNER_TRACE_REPORT_H_
#define QUILLFEN_RUNNER_TRACE_REPORT_H_

#include <string>
#include <vector>

#include "session/statement_trace.h"

namespace quillfen {

// The lines of one migration's trace (`traces` all of version `version`):
//   Trace of 20150217103000:
//     1. ALTER TABLE "users" ALTER COLUMN "age" TYPE BIGINT
//        3.1 ms; rewrote public.users (about 1200 rows)
//        locks taken: AccessExclusiveLock on public.users
//        locks held from before: RowExclusiveLock on public.orders
// Nothing for no statement. A statement of several lines is shown on one.
std::vector<std::string> TraceLines(const std::string& version,
                                    const std::vector<StatementTrace>& traces);

// Every statement traced, as a JSON array (and a line end) of objects
//   {"version", "statement", "locks": [{"relation", "mode", "taken"}],
//    "rewritten", "rows", "ms", "tables": [{"relation", "rows",
//    "rewritten", "created", "dropped"}]}
// ("rows" null where there is no estimate).
std::string TraceJson(const std::vector<StatementTrace>& traces);

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_TRACE_REPORT_H_
