// A child process that runs a program with an environment of the caller's
// making and whose output the caller reads through pipes: its standard
// output, its standard error and one more pipe on descriptor 3 (a report
// channel), each read end non-blocking. Standard input is /dev/null. The
// child runs in a process group of its own, so a ^C typed at the terminal
// reaches only the parent, which decides what the child is told; it is
// sent SIGTERM when the parent dies. POSIX implementation in
// child_process_posix.cc.
#ifndef QUILLFEN_PLATFORM_CHILD_PROCESS_H_
#define QUILLFEN_PLATFORM_CHILD_PROCESS_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace quillfen {

struct ChildSpec {
  std::string program;            // the path executed
  std::vector<std::string> argv;  // argument 0 first
  // The child's whole environment, NAME=VALUE; nothing of the parent's
  // environment is passed besides.
  std::vector<std::string> env;
};

// The descriptor the report pipe has in the child.
inline constexpr int kChildReportFd = 3;

class ChildProcess {
 public:
  // Starts the child. Fails (kRuntime) when a pipe cannot be made or the
  // process cannot be started, with the system's reason; a program that
  // cannot be executed makes a child that exits with status 127.
  static Result<ChildProcess> Spawn(const ChildSpec& spec);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Closes what is open; a child not waited for is killed and reaped.
  ~ChildProcess();

  enum class Stream { kOut = 0, kErr = 1, kReport = 2 };
  // The read end of `stream`, or -1 once it reached its end.
  int fd(Stream stream) const { return fds_[static_cast<int>(stream)]; }
  // Appends what `stream` has to `into` without waiting. Returns false once
  // the stream has ended (its descriptor is then closed and fd() is -1).
  bool ReadAvailable(Stream stream, std::string& into);
  // True once every stream has ended.
  bool Drained() const { return fds_[0] < 0 && fds_[1] < 0 && fds_[2] < 0; }

  // Sends `signal` to the child's process group.
  void Signal(int signal) const;
  // Waits for the child to end; its exit status, or 128 + the signal's
  // number when a signal ended it.
  int Wait();

 private:
  ChildProcess() = default;
  void CloseAll();

  long pid_ = -1;
  int fds_[3] = {-1, -1, -1};
};

// Waits until one of `fds` (each -1 or an open descriptor) can be read or
// has reached its end, at most `timeout_ms` milliseconds (-1: no limit), or
// a signal arrives. `ready` gets one flag per descriptor.
void WaitReadable(const std::vector<int>& fds, int timeout_ms,
                  std::vector<bool>& ready);

// In a child: writes `text` whole to descriptor kChildReportFd, when that
// is a pipe (and nothing otherwise). False when it could not be written.
bool WriteToReportPipe(std::string_view text);

// The path of the program this process runs.
Result<std::string> OwnProgramPath();

}  // namespace quillfen

#endif  // QUILLFEN_PLATFORM_CHILD_PROCESS_H_
