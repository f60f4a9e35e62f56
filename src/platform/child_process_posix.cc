/*
 * Starts a program with fork and exec and connects it to the parent through three pipes. Spawn
 * prepares everything that allocates, forks, and leaves BecomeChild to set up the child; the
 * ChildProcess then owns the read ends and the process id until Wait or the destructor gives them
 * up. A caller polls with WaitReadable, empties the streams with ReadAvailable and then calls
 * Wait: a child blocked on a full pipe does not exit. The last two functions serve the running
 * program itself.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "platform/child_process.h"

namespace quillfen {
namespace {

// Reads errno, so call it before any clean-up that could change it.
Status SystemError(const std::string& what) {
  return Status::Runtime(what + ": " + std::strerror(errno));
}

// A pipe whose ends close on exec; the child's end is moved into place.
bool MakePipe(int fds[2]) { return pipe2(fds, O_CLOEXEC) == 0; }

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void BecomeChild(const char* program, char* const* argv,
                              char* const* envp, const int write_ends[3],
                              pid_t parent) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The death signal covers only a parent that dies after prctl; a changed parent id reveals an
  // earlier death.
  if (getppid() != parent) _exit(126);  // the parent died before prctl
  // Blocked and ignored signals survive exec, so both are reset here, or the program could start
  // deaf to SIGTERM.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) {
    signal(sig, SIG_DFL);
  }
  const int null_in = open("/dev/null", O_RDONLY);
  if (null_in < 0 || dup2(null_in, 0) < 0) _exit(126);
  // Out of the way first: an end may stand where another goes.
  int moved[3];
  // Copies start at descriptor 10, clear of the targets 1 to 3. If the second pipe's end were
  // descriptor 1, placing the first would overwrite it.
  for (int i = 0; i < 3; ++i) {
    moved[i] = fcntl(write_ends[i], F_DUPFD_CLOEXEC, 10);
    if (moved[i] < 0) _exit(126);
  }
  for (int i = 0; i < 3; ++i) {
    const int target = i == 2 ? kChildReportFd : i + 1;
    // dup2 leaves close-on-exec off on its copy, so the targets stay open in the program while the
    // moved ends close.
    if (dup2(moved[i], target) < 0) _exit(126);
  }
  // Returns only on failure.
  execve(program, argv, envp);
  _exit(127);
}

}  // namespace

Result<ChildProcess> ChildProcess::Spawn(const ChildSpec& spec) {
  // Built before the fork, as the child must not allocate. The pointers borrow the strings of
  // spec, which outlives their use.
  std::vector<char*> argv;
  for (const std::string& a : spec.argv)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : spec.env)
    envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  // Owns the read ends from here on, so an early return closes them; with no process id yet,
  // nothing is killed.
  ChildProcess child;
  int write_ends[3] = {-1, -1, -1};
  auto close_writes = [&write_ends] {
    for (int& fd : write_ends) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
  };
  for (int i = 0; i < 3; ++i) {
    int fds[2];
    if (!MakePipe(fds)) {
      Status s = SystemError("pipe");
      close_writes();
      return s;
    }
    child.fds_[i] = fds[0];
    write_ends[i] = fds[1];
    // Only the read end is non-blocking; the child's writes still wait for room.
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    Status s = SystemError("fork");
    close_writes();
    return s;
  }
  if (pid == 0) {
    BecomeChild(spec.program.c_str(), argv.data(), envp.data(), write_ends,
                parent);
  }
  // Set from both sides, so that a signal sent to the group right away
  // finds it.
  setpgid(pid, pid);
  // While the parent held a write end open, reading would never reach the end of the stream.
  close_writes();
  child.pid_ = pid;
  return child;
}

// The source is left with -1 throughout, so its destructor neither closes nor kills what moved.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)) {
  for (int i = 0; i < 3; ++i) fds_[i] = std::exchange(other.fds_[i], -1);
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // Closes the old streams, and kills and reaps the old child, before taking over the new one.
    this->~ChildProcess();
    pid_ = std::exchange(other.pid_, -1);
    for (int i = 0; i < 3; ++i) fds_[i] = std::exchange(other.fds_[i], -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  CloseAll();
  if (pid_ > 0) {
    Signal(SIGKILL);
    Wait();
  }
}

void ChildProcess::CloseAll() {
  for (int& fd : fds_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

bool ChildProcess::ReadAvailable(Stream stream, std::string& into) {
  int& fd = fds_[static_cast<int>(stream)];
  if (fd < 0) return false;
  char buffer[16384];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Empty for now, but a writer still has the pipe open.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    close(fd);  // the end, or an error that reads as one
    fd = -1;
    return false;
  }
}

void ChildProcess::Signal(int signal) const {
  // A negative id addresses the whole process group, so the child's own children in it are reached
  // too.
  if (pid_ > 0) kill(-static_cast<pid_t>(pid_), signal);
}

int ChildProcess::Wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  while (waitpid(static_cast<pid_t>(pid_), &status, 0) < 0) {
    if (errno != EINTR) {
      pid_ = -1;
      return -1;
    }
  }
  // Once reaped, the id may be reused by the system; forgetting it keeps a later Signal from
  // hitting a stranger.
  pid_ = -1;
  // A child ended by SIGTERM (15) gives 143.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WaitReadable(const std::vector<int>& fds, int timeout_ms,
                  std::vector<bool>& ready) {
  std::vector<pollfd> polled;
  // poll skips negative descriptors, so ended streams can stay in the list and positions still
  // match.
  for (int fd : fds) polled.push_back({fd, POLLIN, 0});
  ready.assign(fds.size(), false);
  if (poll(polled.data(), polled.size(), timeout_ms) <= 0) return;
  for (size_t i = 0; i < polled.size(); ++i) {
    // Any event counts, since a closed pipe may report POLLHUP without POLLIN.
    ready[i] = fds[i] >= 0 && polled[i].revents != 0;
  }
}

bool WriteToReportPipe(std::string_view text) {
  struct stat st;
  if (fstat(kChildReportFd, &st) != 0 || !S_ISFIFO(st.st_mode)) return false;
  // A write may take only part of the text; the rest goes in the next round.
  while (!text.empty()) {
    const ssize_t n = write(kChildReportFd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

Result<std::string> OwnProgramPath() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return SystemError("readlink /proc/self/exe");
  // readlink adds no closing NUL, so the length comes from its result.
  return std::string(path, static_cast<size_t>(n));
}

}  // namespace quillfen
