// The run lock a session took (MigInterface::LockRun): held while this
// guard lives, released at once when it goes. The session must outlive it.
#ifndef QUILLFEN_SESSION_RUN_LOCK_H_
#define QUILLFEN_SESSION_RUN_LOCK_H_

#include <optional>
#include <string>

#include "common/status.h"

namespace quillfen {

class RunLock {
 public:
  virtual ~RunLock() = default;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // Called before each migration: a table lock renews its lease when due
  // and fails (kLock) when the lock is no longer this run's.
  virtual Status KeepAlive() { return Status::Ok(); }
  // After a migration failed: nullopt while the lock is still this run's;
  // otherwise the run that holds it now ("" for none: removed, or let go
  // since). Only a table lock is ever lost.
  virtual std::optional<std::string> LostTo() { return std::nullopt; }
  // The migration ("up V", "down V") that the run this one took the lock
  // over from may have sent statements of that cannot be rolled back, ""
  // for none; SettleInFlight clears it once the history says it is done
  // or it was marked by hand (until then the lock, released, is kept for
  // the next run to find).
  virtual std::string InFlight() const { return ""; }
  virtual Status SettleInFlight() { return Status::Ok(); }

 protected:
  RunLock() = default;
};

}  // namespace quillfen

#endif  // QUILLFEN_SESSION_RUN_LOCK_H_
