// A run of the built binary in the background, for tests that need two
// runs at once or one that stays in the middle of its work: standard input
// from a text, standard error to a file, standard output to a file or to a
// pipe that nobody reads, so the run blocks in its output once the pipe is
// full, holding whatever it holds at that moment. A run still going when the
// object goes is killed (by its PID) and reaped.
#ifndef QUILLFEN_TESTS_CLI_BACKGROUND_RUN_H_
#define QUILLFEN_TESTS_CLI_BACKGROUND_RUN_H_

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testing/binary_runner.h"

extern char** environ;

namespace quillfen::e2e {

class BackgroundRun {
 public:
  enum class Stdout { kFile, kUnreadPipe };

  // Starts QUILLFEN_BINARY with `args` (argument 0 excluded) in `cwd`.
  BackgroundRun(const std::vector<std::string>& args, const std::string& cwd,
                const std::string& stdin_text, Stdout mode = Stdout::kFile)
      : in_(TempFile()), out_(TempFile()), err_(TempFile()) {
    std::ofstream(in_, std::ios::binary) << stdin_text;
    int pipe_fds[2] = {-1, -1};
    if (mode == Stdout::kUnreadPipe && pipe(pipe_fds) != 0)
      throw std::runtime_error("pipe");
    std::vector<std::string> argv_s{QUILLFEN_BINARY};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      int in = open(in_.c_str(), O_RDONLY);
      int out =
          mode == Stdout::kFile ? open(out_.c_str(), O_WRONLY) : pipe_fds[1];
      int err = open(err_.c_str(), O_WRONLY);
      if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(126);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      if (pipe_fds[0] >= 0) close(pipe_fds[0]);
      execve(QUILLFEN_BINARY, argv.data(), environ);
      _exit(127);
    }
    if (mode == Stdout::kUnreadPipe) {
      close(pipe_fds[1]);
      pipe_read_ = pipe_fds[0];
    }
  }
  ~BackgroundRun() {
    if (pid_ > 0) {
      Kill();
      Wait();
    }
    if (pipe_read_ >= 0) close(pipe_read_);
    for (const std::string& f : {in_, out_, err_}) unlink(f.c_str());
  }
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  // With Stdout::kUnreadPipe: true once the run has written more than half
  // the pipe's capacity, so an output larger than the pipe leaves it stuck
  // writing (partly filled pages keep the pipe from ever reading as
  // exactly full); false when that has not happened within `timeout` or the
  // run ended.
  bool WaitUntilStdoutBlocks(std::chrono::seconds timeout) {
    const int capacity = fcntl(pipe_read_, F_GETPIPE_SZ);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      int queued = 0;
      if (ioctl(pipe_read_, FIONREAD, &queued) == 0 && queued > capacity / 2)
        return true;
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Sends `signal` to the run (not to any process it started).
  void Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
  }

  // What the run wrote to standard output so far (Stdout::kFile).
  std::string Output() const { return Read(out_); }

  // SIGKILL, so the run gets no chance to clean up.
  void Kill() {
    if (pid_ > 0) kill(pid_, SIGKILL);
  }

  // True once the run has ended, within `timeout`; false while it goes on
  // (Wait then collects it, or the object's end kills it).
  bool EndsWithin(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // Waits for the end of the run. `out` is empty with Stdout::kUnreadPipe.
  testing::RunOutput Wait() {
    if (pid_ > 0) {
      waitpid(pid_, &status_, 0);
      pid_ = -1;
    }
    testing::RunOutput r;
    if (WIFEXITED(status_)) r.exit_code = WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) r.exit_code = 128 + WTERMSIG(status_);
    r.out = Read(out_);
    r.err = Read(err_);
    return r;
  }

 private:
  static std::string TempFile() {
    char name[] = "/tmp/quillfen-bg-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp");
    close(fd);
    return name;
  }
  static std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

  std::string in_, out_, err_;
  pid_t pid_ = -1;
  int status_ = 0;
  int pipe_read_ = -1;
};

}  // namespace quillfen::e2e

#endif  // QUILLFEN_TESTS_CLI_BACKGROUND_RUN_H_
