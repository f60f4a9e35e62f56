/*
 * Starts a program with fork and execve and collects what it wrote. Input and output go through
 * temporary files, which unlike pipes do not fill up and block, unless a terminal is asked for;
 * that one has to be drained while the child runs. Arguments and environment are built before the
 * fork, so the child only redirects its streams, changes directory and executes. Failed setup in
 * the parent throws, while a failed start in the child shows as an exit code.
 */
#include "testing/binary_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace quillfen::testing {
namespace {

// A temporary file, removed on destruction.
class TempFile {
 public:
  TempFile() {
    // An array, not a pointer to a literal, because mkstemp writes the chosen name into it.
    char tmpl[] = "/tmp/quillfen-run-XXXXXX";
    fd_ = mkstemp(tmpl);
    if (fd_ < 0) throw std::runtime_error("mkstemp");
    path_ = tmpl;
  }
  ~TempFile() {
    close(fd_);
    unlink(path_.c_str());
  }
  int fd() const { return fd_; }
  std::string Read() const {
    std::ifstream f(path_, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  void Write(const std::string& s) const {
    std::ofstream f(path_, std::ios::binary | std::ios::trunc);
    f << s;
  }

 private:
  int fd_;
  std::string path_;
};

// The variable an entry names: what stands before its "=" (all of a bare
// name).
std::string_view NameOf(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

// The parent's environment changed by `changes` (RunOptions::env).
std::vector<std::string> ChildEnvironment(
    const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    // Both kinds of change drop the parent's entry; only those with a value are added below. With
    // A=0, B=2 and C=3 in the parent, the changes A=1 and B give C=3 and A=1.
    const bool changed = std::any_of(
        changes.begin(), changes.end(),
        [e](const std::string& c) { return NameOf(c) == NameOf(*e); });
    if (!changed) env.push_back(*e);
  }
  for (const std::string& c : changes) {
    if (c.find('=') != std::string::npos) env.push_back(c);
  }
  return env;
}

// A pseudo-terminal: the master end and its slave, both open.
struct Terminal {
  Terminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
      throw std::runtime_error("posix_openpt");
    }
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) throw std::runtime_error("open pty slave");
    termios mode;
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
  }
  ~Terminal() {
    close(master);
    if (slave >= 0) close(slave);
  }
  // Everything written to the slave until the last process holding it
  // closed it.
  std::string ReadAll() {
    // The parent's own slave has to go first, or the read would never end; -1 keeps the destructor
    // from closing it again.
    close(slave);
    slave = -1;
    std::string text;
    char buf[4096];
    for (;;) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) {
        text.append(buf, static_cast<size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        return text;  // EIO: no slave is open any more
      }
    }
  }
  int master = -1;
  int slave = -1;
};

}  // namespace

RunOutput RunBinary(const std::string& binary,
                    const std::vector<std::string>& args,
                    const RunOptions& options) {
  TempFile in, out, err;
  in.Write(options.stdin_text);

  std::vector<std::string> argv_s;
  argv_s.push_back(options.argv0.empty() ? binary : options.argv0);
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers reach into argv_s, so it must not change before execve.
  for (std::string& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_s = ChildEnvironment(options.env);
  std::vector<char*> envp;
  for (std::string& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::optional<Terminal> terminal;
  if (options.out_terminal) terminal.emplace();
  const int out_fd = terminal ? terminal->slave : out.fd();

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    int in_fd =
        open(("/proc/self/fd/" + std::to_string(in.fd())).c_str(), O_RDONLY);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    // With one stream, both descriptors share one open file and its offset, so neither overwrites
    // the other.
    dup2(options.one_stream ? out_fd : err.fd(), 2);
    // This comes before execve, so a relative binary path is looked up from the new directory.
    // _exit skips the exit handlers and the buffered output copied from the parent.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // Read before waiting: a child writing more than the terminal holds
  // waits for the reader.
  const std::string on_terminal = terminal ? terminal->ReadAll() : "";
  int status = 0;
  // The output files are complete only once the child has ended, so they are read after this.
  waitpid(pid, &status, 0);
  RunOutput r;
  if (WIFEXITED(status)) {
    r.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // A child killed by SIGKILL, number 9, gives 137.
    r.exit_code = 128 + WTERMSIG(status);
  }
  r.out = terminal ? on_terminal : out.Read();
  r.err = err.Read();
  return r;
}

}  // namespace quillfen::testing
