// An exclusive lock on a file that keeps other processes (and other holders
// in this one) out until it is released. The operating system releases it
// when the process ends in any way, so a killed run leaves no stale lock.
// POSIX implementation (flock) in file_lock_posix.cc.
#ifndef QUILLFEN_PLATFORM_FILE_LOCK_H_
#define QUILLFEN_PLATFORM_FILE_LOCK_H_

#include <string>

#include "common/status.h"

namespace quillfen {

class FileLock {
 public:
  FileLock() = default;
  // Releases the lock.
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Tries once to take the lock on `path`, without waiting; the file is
  // created (mode 0666 less the umask) when missing and kept open while
  // this object tries or holds. True when taken (or already held), false
  // while another holder has it. Fails (kFile) when the file cannot be
  // opened or locked: "lock file <path>: <reason>".
  Result<bool> TryLock(const std::string& path);
  // Releases the lock and closes the file; nothing when not held. The file
  // stays, so every run locks the same file.
  void Release();
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace quillfen

#endif  // QUILLFEN_PLATFORM_FILE_LOCK_H_
