// A run that only reads (status, -dryRun) with a host list goes to the
// primary where one answers (dbclient's OpenPostgres); where none does it
// reads a standby, which may not have replayed the latest migrations yet,
// and says so.
#include <string>
#include <vector>

#include "session/postgres/session.h"

namespace quillfen {
namespace {

// Whether the server is a standby, where it listens, and its replay lag in
// seconds: none while it has replayed all it received (what it waits for
// then is the primary's next write), else the age of the last transaction
// it replayed; NULL when it has replayed none since it started.
constexpr char kStandbyQuery[] =
    "SELECT pg_is_in_recovery(), COALESCE(host(inet_server_addr()), ''), "
    "current_setting('port'), CASE WHEN NOT pg_is_in_recovery() THEN NULL "
    "WHEN pg_last_wal_receive_lsn() = pg_last_wal_replay_lsn() THEN 0.0 "
    "ELSE round(EXTRACT(EPOCH FROM now() - "
    "pg_last_xact_replay_timestamp())::numeric, 1) END";

}  // namespace

void PostgresStruct::NoteServer() {
  if (ConnectParamsFor(settings()).host.find(',') == std::string::npos) return;
  Result<std::vector<std::vector<std::string>>> rows =
      connection()->QueryRows(kStandbyQuery);
  if (!rows.ok() || rows->empty() || rows->front().size() < 4) return;
  const std::vector<std::string>& row = rows->front();
  if (row[0] != "t") return;
  const std::string where =
      row[1].empty() ? "port " + row[2] : row[1] + ":" + row[2];
  const std::string lag =
      row[3].empty()
          ? "unknown (it has replayed no transaction since it started)"
          : row[3] + " s";
  console().PrintStatus(
      Label::kInfo,
      "No server of the host list takes writes: reading the standby at " +
          where + ", whose replay lag is " + lag +
          "; what the primary committed within that time may not show yet.");
}

}  // namespace quillfen
