// The trace of a rehearsal: for each statement it ran, the relation locks
// the session held afterwards, whether a table was rewritten, the tables'
// estimated rows and how long it took. Only PostgreSQL tells this (its
// pg_locks and pg_class, read on the session's own connection inside the
// rehearsal's transaction).
#ifndef QUILLFEN_SESSION_STATEMENT_TRACE_H_
#define QUILLFEN_SESSION_STATEMENT_TRACE_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/status.h"
#include "dbclient/connection.h"
#include "sql/sql_writer.h"

namespace quillfen {

struct TraceLock {
  std::string relation;  // "schema.name"
  std::string mode;      // "AccessExclusiveLock", ...
  bool taken = false;    // this statement took it (it was not held before)
};

// A table the statement locked anew, made, dropped or rewrote.
struct TraceTable {
  std::string relation;
  // The planner's estimate before the statement; nullopt for a table made
  // by it or never analysed.
  std::optional<long long> rows;
  bool rewritten = false;  // its relfilenode changed
  bool created = false;
  bool dropped = false;
};

struct StatementTrace {
  std::string version;  // of the migration (set by whoever collects them)
  std::string statement;
  // Every relation lock on a table of the database's own schemas that the
  // session holds after the statement, strongest first within a table, the
  // ones the statement took first. The rehearsal's one transaction keeps
  // the locks of the statements before it (a real run would have released
  // those of earlier migrations).
  std::vector<TraceLock> locks;
  std::vector<TraceTable> tables;
  bool rewritten = false;         // some table was rewritten
  std::optional<long long> rows;  // the largest estimate among `tables`
  double ms = 0;                  // the statement alone, trace queries not
};

// Reads what a statement did, around it, on the connection that runs it.
class StatementTracer {
 public:
  virtual ~StatementTracer() = default;
  StatementTracer(const StatementTracer&) = delete;
  StatementTracer& operator=(const StatementTracer&) = delete;

  // Before the statement: notes the locks held and the tables' files.
  virtual Status Before() = 0;
  // After the statement `statement`, which took `ms` milliseconds.
  virtual Result<StatementTrace> After(const std::string& statement,
                                       double ms) = 0;

 protected:
  StatementTracer() = default;
};

// PostgreSQL's tracer (postgres/lock_trace.cc). Locks on quillfen's own
// tables (`writer`'s history, checksum and lock tables) are left out. `db`
// and `writer` must outlive it.
std::unique_ptr<StatementTracer> NewPostgresTracer(Connection& db,
                                                   const SqlWriter& writer);

}  // namespace quillfen

#endif  // QUILLFEN_SESSION_STATEMENT_TRACE_H_
