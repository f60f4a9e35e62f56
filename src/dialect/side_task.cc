/*
 * Runs one task repeatedly on a worker thread, which the first Start creates and later ones reuse.
 * mutex_ guards the schedule, the task and the flags; wake_ carries news both ways, telling the
 * worker of a start, stop or quit and telling Stop that busy_ has cleared.
 */
#include "dialect/side_task.h"

#include <utility>

namespace quillfen {

SideTask::SideTask(Opener open) : open_(std::move(open)) {}

SideTask::~SideTask() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    active_ = false;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void SideTask::Start(const Schedule& schedule, Task task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    schedule_ = schedule;
    task_ = std::move(task);
    began_ = Clock::now();
    next_ = began_ + schedule.first;
    active_ = true;
  }
  if (!worker_.joinable()) {
    worker_ = std::thread([this] { Work(); });
  } else {
    wake_.notify_all();
  }
}

void SideTask::Stop() {
  std::unique_lock<std::mutex> lock(mutex_);
  active_ = false;
  wake_.notify_all();
  // Waits out a call in progress, so no task runs from here until the next Start. The task itself
  // must not call Stop: busy_ clears only after it returns.
  wake_.wait(lock, [this] { return !busy_; });
  task_ = nullptr;
}

void SideTask::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    if (!active_) {
      wake_.wait(lock, [this] { return quit_ || active_; });
      continue;
    }
    const Clock::time_point due = next_;
    if (wake_.wait_until(lock, due, [this, due] {
          return quit_ || !active_ || next_ != due;
        })) {
      continue;  // stopped, or restarted with another schedule
    }
    busy_ = true;
    Task task = task_;
    const Schedule schedule = schedule_;
    const Clock::duration elapsed = Clock::now() - began_;
    lock.unlock();
    if (schedule.connection && !opened_) {
      // Set before the attempt, so a failed open is not retried and the task gets null from then
      // on.
      opened_ = true;
      if (open_) {
        Result<std::unique_ptr<Connection>> side = open_();
        if (side.ok()) side_ = std::move(side).value();
      }
    }
    if (task) task(schedule.connection ? side_.get() : nullptr, elapsed);
    lock.lock();
    busy_ = false;
    next_ = Clock::now() + schedule.every;
    wake_.notify_all();
  }
  lock.unlock();
  side_.reset();
}

}  // namespace quillfen
