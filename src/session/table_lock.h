// The run lock of -lockMode=table: a row in "<history table>_lock" that
// names its owner, the token it drew and a counter of its renewals, which
// its holder counts up at least every quarter lease (a heartbeat while a
// migration runs) and with its migrations (the fence: a migration whose
// check of the row finds it no longer this run's rolls back, or is not
// sent); a waiter takes over a row whose counter has not moved for a whole
// lease of its own clock (table_lock.cc says how).
#ifndef QUILLFEN_SESSION_TABLE_LOCK_H_
#define QUILLFEN_SESSION_TABLE_LOCK_H_

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "common/console.h"
#include "common/status.h"
#include "dbclient/connection.h"
#include "sql/sql_writer.h"

namespace quillfen {

class TableLock {
 public:
  // The lock table must exist (SqlSession::EnsureTable makes it).
  // `owner` describes this run (host, process, connection, start); it is
  // also what tells the row's holder apart, so it must be unique to the
  // run. `db`, `writer` and `console` must outlive the lock.
  // `read_prefix` goes before each read of the row (on a cluster node: what
  // makes the read wait until the node has applied the cluster's writes).
  TableLock(Connection& db, const SqlWriter& writer, Console& console,
            std::string owner, std::chrono::seconds lease,
            std::string read_prefix = "");
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

  // One attempt, not waiting: true when the row is this run's now (taken,
  // or an expired lease taken over, which a [WARN] line says). False while
  // another run holds it; description() then names that run.
  Result<bool> TryTake();
  // Renews the lease when a quarter of it has passed since it was last
  // set. Fails (kLock) when the row is no longer this run's: another run
  // took over a lease that had run out, or the row was removed.
  Status RenewIfDue();
  // Deletes the row if it is still this run's. Errors are ignored: a lease
  // that is not released runs out. A row taken over with a migration in
  // flight that is not settled (in_flight(), SettleInFlight) is kept for
  // the next run, held by no one.
  void Release();

  // ---- Fencing ----
  // Before the lock is first tried: adds the columns a lock table made by
  // an older quillfen lacks (another run adding them at the same time
  // does no harm), or fails with the database's error.
  Status PrepareTable();
  // The text that counts the renewal up while the row is this run's, and
  // fails otherwise: sent before statements that cannot be rolled back,
  // naming them (`in_flight` "up V", "down V") until the next fence names
  // another or the lock goes; "" clears it.
  std::string Fence(const std::string& in_flight) const;
  // How many statements Fence's text holds.
  size_t fence_statements() const { return writer_.fenceStatements(); }
  // The history statement `which` (kInsert, kDelete) of `version` that
  // fences the migration's transaction it goes in, before its COMMIT: it
  // fails unless the row is still this run's
  // (SqlWriter::fencedHistoryStatement).
  std::string FencedHistory(SqlWriter::History which,
                            const std::string& version) const {
    return writer_.fencedHistoryStatement(which, version, mine_);
  }
  // The heartbeat's renewal on connection `side` (another thread's: it
  // uses nothing of the lock's that changes). A renewal that finds the row
  // gone from this run stops the heartbeat; the next fence tells.
  void Heartbeat(Connection& side);
  std::chrono::seconds lease() const { return lease_; }
  // After a failure: nullopt while the row is still this run's, otherwise
  // who holds it now ("" : no one, the row removed or freed). An error
  // reading the row counts as still held.
  std::optional<std::string> LostTo();
  // The migration in flight ("up V", "down V") when this run took the row
  // over, "" for none: the run it took the row from may have sent
  // statements of it that cannot be rolled back.
  const std::string& in_flight() const { return in_flight_; }
  // Clears the row's migration in flight once it is settled (recorded as
  // done, or marked by hand). Fails when the row is no longer this run's.
  Status SettleInFlight();
  // The lock as the waiting and time-out lines name it, with the holder
  // last seen; kept current by TryTake, so a reference to it stays valid
  // and up to date.
  const std::string& description() const { return description_; }

  // Deletes the lock row whoever holds it ("quillfen unlock"): the owner it
  // named, or nullopt when no run held it (no row, no lock table). A row
  // that names a migration in flight is kept, held by no run, for the next
  // run to check that migration.
  static Result<std::optional<std::string>> Remove(Connection& db,
                                                   const SqlWriter& writer);

 private:
  using Row = SqlWriter::LockRow;
  using Clock = std::chrono::steady_clock;
  Result<std::optional<Row>> Read();
  void Describe(const std::string& holder);
  // The lost lock's error, `holder` as LostTo gives it.
  Status LostError(const std::optional<Row>& row) const;

  Connection& db_;
  const SqlWriter& writer_;
  Console& console_;
  const std::chrono::seconds lease_;
  const std::string read_prefix_;
  Row mine_;  // this run's row: owner, token and lease
  Clock::time_point renewed_;
  std::string description_;
  // The row as a waiter last saw it, and when on this run's clock it first
  // saw it so: a row that stays the same for a whole lease is taken over.
  std::optional<Row> seen_;
  Clock::time_point seen_since_;
  std::string in_flight_;  // taken over with the row
  std::string renew_;      // the heartbeat's statement
  std::atomic<bool> heartbeat_lost_{false};
};

// "host H, process P, connection C, started T" for this process, its
// connection `connection` ("" where the database has none) and the UTC
// time `started`.
std::string LockOwner(const std::string& connection,
                      std::chrono::system_clock::time_point started);

}  // namespace quillfen

#endif  // QUILLFEN_SESSION_TABLE_LOCK_H_
