// The run lock a session took (MigInterface::LockRun): held while this
// guard lives, released at once when it goes. The session must outlive it.
#ifndef QUILLFEN_SESSION_RUN_LOCK_H_
#define QUILLFEN_SESSION_RUN_LOCK_H_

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

 protected:
  RunLock() = default;
};

}  // namespace quillfen

#endif  // QUILLFEN_SESSION_RUN_LOCK_H_
