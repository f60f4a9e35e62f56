// A periodic task beside a statement that blocks the calling thread: while
// the statement runs on the session's connection, a worker thread calls the
// task on a second connection of its own, first after a delay and then at
// an interval, and is stopped the moment the statement returns. Statements
// that end before the first delay cost two lock operations and nothing else:
// no thread is woken and no connection opened for them. A task comes up to
// a tenth of a second after it is due.
//
// Ownership: the SideTask owns its worker thread and the side connection,
// which it opens (with the opener it was given) the first time a task is
// due and keeps for later tasks until it goes. It never touches the main
// connection: a task gets the side connection only, so the session may keep
// using its own connection on the calling thread.
#ifndef QUILLFEN_SESSION_SIDE_TASK_H_
#define QUILLFEN_SESSION_SIDE_TASK_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "common/status.h"
#include "dbclient/connection.h"

namespace quillfen {

class SideTask {
 public:
  using Clock = std::chrono::steady_clock;
  // Opens the side connection; a failure leaves the tasks without one
  // (they get null) and is not tried again.
  using Opener = std::function<Result<std::unique_ptr<Connection>>()>;
  // Called on the worker thread with the side connection (null when none
  // could be opened, or none is needed) and the time since the statement
  // began. It must not use the main connection, and must return soon: the
  // statement's end waits for a call in flight.
  using Task = std::function<void(Connection* side, Clock::duration elapsed)>;

  struct Schedule {
    Clock::duration first;  // after the statement began
    Clock::duration every;  // between later calls
    // Whether the task needs the side connection (opened before its first
    // call); a task that only measures time gets null.
    bool connection = true;
  };

  // `open` may be empty when no task needs a connection.
  explicit SideTask(Opener open);
  // Stops the worker and closes the side connection.
  ~SideTask();
  SideTask(const SideTask&) = delete;
  SideTask& operator=(const SideTask&) = delete;

  // Runs `body` on the calling thread and returns what it returns; while it
  // runs, `task` is called as `schedule` says. When `body` returns, no call
  // is started any more and one in flight is waited for. Not reentrant.
  template <typename Body>
  auto While(const Schedule& schedule, Task task, Body body)
      -> decltype(body()) {
    Start(schedule, std::move(task));
    struct Stopper {
      SideTask* side;
      ~Stopper() { side->Stop(); }
    } stopper{this};
    return body();
  }

 private:
  void Start(const Schedule& schedule, Task task);
  void Stop();
  void Work();

  // How often the worker looks whether a task is due: how late, at most, a
  // task comes.
  static constexpr std::chrono::milliseconds kTick{100};

  Opener open_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread worker_;  // started on first use
  bool quit_ = false;
  bool active_ = false;  // a statement runs: tasks are due
  bool busy_ = false;    // a task is being called
  Schedule schedule_{};
  Task task_;
  Clock::time_point began_{};
  Clock::time_point next_{};
  std::unique_ptr<Connection> side_;
  bool opened_ = false;  // the opener was called
};

}  // namespace quillfen

#endif  // QUILLFEN_SESSION_SIDE_TASK_H_
