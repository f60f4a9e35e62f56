#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>

#include "common/ascii.h"
#include "platform/files.h"

namespace quillfen {
namespace {

// "open foo: no such file or directory" for the current errno.
Status SystemError(const std::string& operation, const std::string& path,
                   int err) {
  const std::string reason =
      AsciiLowerFirst(std::error_code(err, std::generic_category()).message());
  return Status(ErrorKind::kFile, reason)
      .WithPrefix(operation + " " + path + ": ");
}

// Closes the descriptor when the scope ends.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and reports the result of close(2).
  int Close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The directory part of `path` with its trailing "/", or "" for a bare name.
std::string DirectoryPrefix(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string RandomSuffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::uniform_int_distribution<int> pick(0, sizeof(kChars) - 2);
  std::string suffix;
  for (int i = 0; i < 8; ++i) suffix += kChars[pick(device)];
  return suffix;
}

// Creates a fresh temporary file beside `path` with mode 0666 less the
// umask; sets *temp_path. Returns the descriptor or -1 with errno set.
int CreateTempBeside(const std::string& path, std::string* temp_path) {
  std::string prefix = DirectoryPrefix(path);
  std::string base = path.substr(prefix.size());
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp_path = prefix + "." + base + ".tmp-" + RandomSuffix();
    int fd = ::open(temp_path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Writes all of `content`; returns 0 or an errno value.
int WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Moves `temp` to `path` only when `path` does not exist; returns 0 or an
// errno value. link(2) never replaces; file systems without hard links fall
// back to an exclusive rename.
int MoveIntoPlaceExclusive(const std::string& temp, const std::string& path) {
  if (::link(temp.c_str(), path.c_str()) == 0) {
    ::unlink(temp.c_str());
    return 0;
  }
  int err = errno;
  if (err != EPERM && err != ENOTSUP && err != ENOSYS && err != EMLINK) {
    return err;
  }
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(),
                  RENAME_NOREPLACE) == 0) {
    return 0;
  }
  return errno == EINVAL ? err : errno;
}

// A symbolic link that leads to a file is written through, so the link
// survives the rename; anything else is written where it stands.
std::string ResolveSymlink(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target = resolved;
  ::free(resolved);
  return target;
}

// Makes the rename itself durable; a failure here does not undo the write.
void SyncDirectoryOf(const std::string& path) {
  std::string dir = DirectoryPrefix(path);
  int fd = ::open(dir.empty() ? "." : dir.c_str(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Fills and syncs the temporary file; returns 0 or an errno value.
int FillTemp(FileDescriptor& fd, const std::string& path,
             std::string_view content) {
  struct stat old;
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    ::fchmod(fd.get(), old.st_mode & 07777);  // best effort
  }
  if (int err = WriteAll(fd.get(), content); err != 0) return err;
  if (::fsync(fd.get()) != 0) return errno;
  if (fd.Close() != 0) return errno;
  return 0;
}

// Everything `fd` gives until its end, or its first `max_bytes` + 1 bytes.
Result<std::string> ReadAll(int fd, const std::string& path,
                            std::size_t max_bytes = SIZE_MAX - 1) {
  std::string content;
  char buffer[1 << 16];
  while (content.size() <= max_bytes) {
    const std::size_t want =
        std::min(sizeof buffer, max_bytes + 1 - content.size());
    ssize_t n = ::read(fd, buffer, want);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError("read", path, errno);
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

// A regular file that fstat gave `size` bytes: in one read of them and one
// byte more, which a file of that size leaves unfilled. Only a file that
// reads shorter (or grew meanwhile) takes further reads, to its end.
Result<std::string> ReadRegular(int fd, const std::string& path,
                                std::size_t size) {
  std::string content(size + 1, '\0');
  std::size_t have = 0;
  for (;;) {
    if (have == content.size()) content.resize(content.size() * 2);
    ssize_t n = ::read(fd, content.data() + have, content.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError("read", path, errno);
    }
    have += static_cast<std::size_t>(n);
    if (n == 0 || (have == size && content.size() == size + 1)) break;
  }
  content.resize(have);
  return content;
}

}  // namespace

bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

Result<std::string> ReadToEnd(const std::string& path, std::size_t max_bytes) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return SystemError("open", path, errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return SystemError("open", path, errno);
  if (S_ISDIR(st.st_mode)) return SystemError("read", path, EISDIR);
  return ReadAll(fd.get(), path, std::min(max_bytes, SIZE_MAX - 1));
}

Result<std::string> ReadWholeFile(const std::string& path) {
  // Without O_NONBLOCK opening a FIFO would wait for a writer forever.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return SystemError("open", path, errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return SystemError("open", path, errno);
  if (S_ISDIR(st.st_mode)) return SystemError("read", path, EISDIR);
  if (!S_ISREG(st.st_mode)) {
    return Status(ErrorKind::kFile, "not a regular file")
        .WithPrefix("open " + path + ": ");
  }
  // O_NONBLOCK changes nothing in how a regular file reads.
  return ReadRegular(fd.get(), path, static_cast<std::size_t>(st.st_size));
}

Result<std::vector<DirEntry>> ListDirectory(const std::string& dir) {
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return SystemError("list", dir, errno);
  std::vector<DirEntry> entries;
  for (;;) {
    errno = 0;
    struct dirent* e = ::readdir(handle);
    if (e == nullptr) break;
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool is_dir = e->d_type == DT_DIR;
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st;
      is_dir =
          ::stat(JoinPath(dir, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back(DirEntry{std::move(name), is_dir});
  }
  int err = errno;
  ::closedir(handle);
  if (err != 0) return SystemError("list", dir, err);
  return entries;
}

Status WriteFileAtomic(const std::string& path, std::string_view content,
                       bool replace) {
  if (!replace && PathExists(path)) return SystemError("write", path, EEXIST);
  const std::string target = replace ? ResolveSymlink(path) : path;
  std::string temp;
  FileDescriptor fd(CreateTempBeside(target, &temp));
  if (fd.get() < 0) return SystemError("write", path, errno);
  int err = FillTemp(fd, target, content);
  if (err == 0) {
    if (replace) {
      err = ::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
    } else {
      err = MoveIntoPlaceExclusive(temp, target);
    }
  }
  if (err != 0) {
    ::unlink(temp.c_str());
    return SystemError("write", path, err);
  }
  SyncDirectoryOf(target);
  return Status::Ok();
}

Status MakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0)
    return SystemError("mkdir", path, errno);
  return Status::Ok();
}

Status MoveFileNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                  RENAME_NOREPLACE) == 0) {
    return Status::Ok();
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return SystemError("move", from, errno);
  }
  // A file system without the no-replace rename: a second name, which
  // link(2) refuses to give when it is taken, then the first removed.
  if (::link(from.c_str(), to.c_str()) != 0) {
    return SystemError("move", from, errno);
  }
  if (::unlink(from.c_str()) != 0) {
    const int err = errno;
    ::unlink(to.c_str());
    return SystemError("move", from, err);
  }
  return Status::Ok();
}

Status RemovePath(const std::string& path) {
  if (::remove(path.c_str()) != 0) return SystemError("remove", path, errno);
  return Status::Ok();
}

}  // namespace quillfen
