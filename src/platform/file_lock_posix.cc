#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/ascii.h"
#include "platform/file_lock.h"

namespace quillfen {
namespace {

Status LockError(const std::string& path, int err) {
  const std::string reason =
      AsciiLowerFirst(std::error_code(err, std::generic_category()).message());
  return Status(ErrorKind::kFile, reason)
      .WithPrefix("lock file " + path + ": ");
}

}  // namespace

FileLock::~FileLock() { Release(); }

Result<bool> FileLock::TryLock(const std::string& path) {
  if (held_) return true;
  if (fd_ < 0) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) return LockError(path, errno);
  }
  // flock locks belong to the open file, so a second FileLock in this
  // process is kept out as another process would be.
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    const int err = errno;
    Release();
    return LockError(path, err);
  }
  held_ = true;
  return true;
}

void FileLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the last descriptor of the file releases the lock
  fd_ = -1;
  held_ = false;
}

}  // namespace quillfen
