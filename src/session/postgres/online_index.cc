// A concurrent index build that is interrupted (the run killed, the
// connection lost, a lock wait given up) leaves an INVALID index behind,
// which PostgreSQL keeps up to date on every write but never uses. The next
// run drops it before building again, and records the migration only once
// the index it built is valid.
#include "session/postgres/session.h"
#include "sql/index_name.h"
#include "sql/quoting.h"

namespace quillfen {

Result<std::optional<PostgresStruct::IndexState>>
PostgresStruct::OnlineIndexState(const UpDown& mig) {
  if (mig.AddIndex.empty() || mig.AddIndex.front().Online != "true") {
    return std::optional<IndexState>();
  }
  if (connection() == nullptr) return NotConnected();
  const AddIndex& r = mig.AddIndex.front();
  IndexState state;
  state.name = sql::IndexNameInStatement(writer().IndexNameOf(r), quote());
  const std::string index =
      (r.Schema.empty() ? "" : sql::Quoted(r.Schema, quote()) + ".") +
      sql::Quoted(writer().IndexNameOf(r), quote());
  Result<std::vector<std::vector<std::string>>> rows = connection()->QueryRows(
      "SELECT indisvalid, indrelid = to_regclass(" +
      writer().Literal(writer().TableName(r.Schema, r.TableName)) +
      "), indrelid::regclass::text FROM pg_index WHERE indexrelid = "
      "to_regclass(" +
      writer().Literal(index) + ")");
  if (!rows.ok()) return rows.status();
  if (!rows->empty() && rows->front().size() >= 3) {
    state.exists = true;
    state.valid = rows->front()[0] == "t";
    state.own = rows->front()[1] == "t";
    state.table = rows->front()[2];
  }
  return std::optional<IndexState>(std::move(state));
}

CallOutcome PostgresStruct::BeforeSection(const UpDown& mig) {
  Result<std::optional<IndexState>> state = OnlineIndexState(mig);
  if (!state.ok()) return {state.status()};
  if (!state->has_value() || !(*state)->exists) return {};
  const IndexState& s = **state;
  const std::string& table = mig.AddIndex.front().TableName;
  if (!s.own) {
    return {Status(ErrorKind::kRefused,
                   "The index " + s.name +
                       " that the migration builds exists already, on the "
                       "table " +
                       s.table + ", not on " + table +
                       ": nothing was run (PostgreSQL names indexes per "
                       "schema).")};
  }
  if (s.valid) return {};  // built by an earlier run, unrecorded
  const std::string& schema = mig.AddIndex.front().Schema;
  const std::string drop =
      "DROP INDEX CONCURRENTLY " +
      (schema.empty() ? "" : sql::Quoted(schema, quote()) + ".") + s.name;
  PrintSent(drop);
  return WatchedExecute(drop);
}

Status PostgresStruct::AfterGenerated(const UpDown& mig) {
  Result<std::optional<IndexState>> state = OnlineIndexState(mig);
  if (!state.ok()) return state.status();
  if (!state->has_value()) return Status::Ok();
  const IndexState& s = **state;
  if (s.exists && s.valid && s.own) return Status::Ok();
  return Status(ErrorKind::kDatabase,
                "the online build of the index " + s.name +
                    " left no valid index on " +
                    mig.AddIndex.front().TableName +
                    ", so the migration is not recorded; the next run drops "
                    "an invalid one and builds it again");
}

}  // namespace quillfen
