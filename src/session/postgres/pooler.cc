// A pooler in transaction mode hands each transaction to whichever server
// process is free: a session advisory lock taken through it stays with a
// process the run no longer talks to, and keeps no other run out.
#include "session/postgres/session.h"

namespace quillfen {
namespace {

// How many times the process is asked behind a pooler: enough for one that
// hands out its idle processes in turn to show it.
constexpr int kAsks = 4;

}  // namespace

Status PostgresStruct::CheckSessionLock() {
  if (connection() == nullptr) return NotConnected();
  const std::optional<long long> given = connection()->ServerProcessId();
  std::string first;
  for (int i = 0; i < kAsks; ++i) {
    Result<std::optional<std::string>> pid =
        connection()->QueryValue("SELECT pg_backend_pid()");
    if (!pid.ok()) return pid.status();
    const std::string now = pid->value_or("");
    if (i == 0) {
      if (given && std::to_string(*given) == now) return Status::Ok();
      first = now;
      continue;
    }
    if (now == first) continue;
    return Status(
        ErrorKind::kRefused,
        "The PostgreSQL session reached server process " + first +
            " and then " + now +
            ": a connection pooler in transaction mode is in between, and "
            "the run lock, a session advisory lock, would stay with a process "
            "this run no longer talks to and keep no other run out. Connect "
            "to the server directly (or through the pooler in session mode), "
            "or use -lockMode=table.");
  }
  return Status::Ok();
}

}  // namespace quillfen
