// A table lock's fence and heartbeat around a migration's statements. The
// fence is the lock row as this run's owner and token hold it, checked by
// a statement that fails otherwise: inside a migration's transaction its
// history row is that statement (SqlWriter::fencedHistoryStatement), so a
// run that lost the row rolls the migration back at no cost of a round
// trip or a statement; where statements cannot be rolled back (MySQL,
// -noTransaction), an update of the row goes right before them, in the
// same text, naming the migration in flight, so that a run taking the row
// over knows it may have taken effect. The heartbeat renews the lease on a
// second connection while the statements run, so that a long one keeps
// the lock and a stalled process, whose heartbeat stalls with it, loses
// it.
#include "session/session.h"

namespace quillfen {

std::string SqlSession::InFlight(const std::string& version, Direction updown) {
  return std::string(updown == Direction::kUp ? "up " : "down ") + version;
}

CallOutcome SqlSession::SendFence(const std::string& in_flight) {
  if (table_lock_ == nullptr || Db == nullptr) return {};
  return Db->Execute(table_lock_->Fence(in_flight));
}

CallOutcome SqlSession::WithHeartbeat(
    const std::function<CallOutcome()>& body) {
  if (table_lock_ == nullptr || traits_.db_type == DbType::kSQLite) {
    // SQLite's migration holds the database's write lock, without which no
    // other run can take the row over anyway.
    return body();
  }
  if (heartbeat_ == nullptr) {
    heartbeat_ = std::make_unique<SideTask>(
        [this]() -> Result<std::unique_ptr<Connection>> {
          QF_ASSIGN_OR_RETURN(
              std::unique_ptr<Connection> side,
              Open(localConfig, side_password_, /*read_only=*/false, 10));
          // A renewal that waits for the row (locked by the run's own
          // transaction) gives up soon, so that the statement's end, which
          // waits for it, never waits long.
          const std::string wait =
              traits_.db_type == DbType::kMySQL
                  ? "SET SESSION innodb_lock_wait_timeout = 2"
                  : "SET lock_timeout = '2s'";
          side->Execute(wait);
          return side;
        });
  }
  const auto every = std::chrono::duration_cast<SideTask::Clock::duration>(
                         table_lock_->lease()) /
                     4;
  TableLock* lock = table_lock_;
  return heartbeat_->While(
      SideTask::Schedule{every, every, true},
      [lock](Connection* side, SideTask::Clock::duration) {
        if (side != nullptr) lock->Heartbeat(*side);
      },
      body);
}

}  // namespace quillfen
