// PostgreSQL on a live database: lock_timeout and statement_timeout, the
// sessions pg_blocking_pids names, and a concurrent index build's
// progress.
#include "session/postgres/session.h"

namespace quillfen {
namespace {

// Builds the SQL texts for timeouts, blockers and index build progress, and words a progress row
// for display; nothing here runs a query. ProgressText reads its columns by position, so it must
// change together with ProgressQuery's select list.
std::string Seconds(std::chrono::seconds s) {
  // The unit is needed: PostgreSQL reads a bare number for these settings as milliseconds.
  return "'" + std::to_string(s.count()) + "s'";
}

}  // namespace

Result<std::vector<std::string>> PostgresStruct::TimeoutStatements(
    const RunSafety& safety, bool in_transaction) {
  // SET LOCAL lapses when the transaction ends and has no effect outside one; plain SET lasts for
  // the session.
  const std::string set = in_transaction ? "SET LOCAL " : "SET ";
  std::vector<std::string> out;
  // 0 lifts a limit a server or role may set.
  out.push_back(set + "lock_timeout = " +
                (safety.db_lock_timeout.count() == 0
                     ? std::string("0")
                     : Seconds(safety.db_lock_timeout)));
  // Unlike the lock timeout, 0 sends nothing here, so a limit set by the server or role stays in
  // force.
  if (safety.statement_timeout.count() > 0) {
    out.push_back(set +
                  "statement_timeout = " + Seconds(safety.statement_timeout));
  }
  return out;
}

std::string PostgresStruct::BlockersQuery(long long pid) const {
  return "SELECT a.pid::text, a.usename, a.application_name, a.state, "
         "date_trunc('second', a.xact_start)::text, left(a.query, 80) FROM "
         "pg_stat_activity a WHERE a.pid = ANY (pg_blocking_pids(" +
         std::to_string(pid) + ")) ORDER BY a.pid";
}

std::string PostgresStruct::ProgressQuery(long long pid) const {
  return "SELECT phase, blocks_done::text, blocks_total::text FROM "
         "pg_stat_progress_create_index WHERE pid = " +
         std::to_string(pid);
}

std::string PostgresStruct::ProgressText(
    const std::vector<std::string>& row) const {
  if (row.size() < 3 || row[0].empty()) return "";
  std::string text = row[0];
  // A total of 0 or none leaves the phase alone; a row of "building index", "50", "200" gives
  // "building index, 50 of 200 blocks".
  if (!row[2].empty() && row[2] != "0") {
    text += ", " + row[1] + " of " + row[2] + " blocks";
  }
  return text;
}

}  // namespace quillfen
