/*
 * Refuses a -trace that the run cannot serve, judging by the settings alone.
 */
#include "cli/lint_settings.h"

namespace quillfen::cli {

Status CheckTrace(const RunOptions& s) {
  if (s.trace_file.empty()) return Status::Ok();
  // Checked before the database type, so when both are wrong the message is about -rehearse.
  if (!s.rehearse) {
    return Status::Usage(
        "-trace writes the trace of a rehearsal: give it with -rehearse.");
  }
  // Only PostgreSQL's pg_locks and pg_class tell this.
  if (s.db_type != DbType::kPostgres) {
    return Status::Usage(
        "-trace needs PostgreSQL: only its pg_locks and pg_class tell which "
        "locks a statement takes and whether it rewrites a table.");
  }
  return Status::Ok();
}

}  // namespace quillfen::cli
