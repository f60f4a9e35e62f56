// The run lock of -lockMode=table: a row in "<history table>_lock" that
// names its owner and carries a lease, which its holder renews and a
// waiter may take over once it has run out (table_lock.cc says how).
#ifndef QUILLFEN_SESSION_TABLE_LOCK_H_
#define QUILLFEN_SESSION_TABLE_LOCK_H_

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
  // that is not released runs out.
  void Release();
  // The lock as the waiting and time-out lines name it, with the holder
  // last seen; kept current by TryTake, so a reference to it stays valid
  // and up to date.
  const std::string& description() const { return description_; }

  // Deletes the lock row whoever holds it ("quillfen unlock"): the owner it
  // named, or nullopt when there was no row (or no lock table).
  static Result<std::optional<std::string>> Remove(Connection& db,
                                                   const SqlWriter& writer);

 private:
  // The row's owner and the seconds its lease has left; nullopt for no row.
  struct Row {
    std::string owner;
    long long seconds_left = 0;
  };
  Result<std::optional<Row>> Read();
  void Describe(const std::string& holder);

  Connection& db_;
  const SqlWriter& writer_;
  Console& console_;
  const std::string owner_;
  const std::chrono::seconds lease_;
  const std::string read_prefix_;
  std::chrono::steady_clock::time_point renewed_;
  std::string description_;
};

// "host H, process P, connection C, started T" for this process, its
// connection `connection` ("" where the database has none) and the UTC
// time `started`.
std::string LockOwner(const std::string& connection,
                      std::chrono::system_clock::time_point started);

}  // namespace quillfen

#endif  // QUILLFEN_SESSION_TABLE_LOCK_H_
