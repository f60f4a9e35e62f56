#include "session/side_task.h"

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

// Starting and stopping wake no one: the worker looks every kTick whether a
// task is due, so that the many statements that end long before their first
// task cost two uncontended lock operations each, not two thread switches.
void SideTask::Start(const Schedule& schedule, Task task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    schedule_ = schedule;
    task_ = std::move(task);
    began_ = Clock::now();
    next_ = began_ + schedule.first;
    active_ = true;
  }
  if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
}

void SideTask::Stop() {
  std::unique_lock<std::mutex> lock(mutex_);
  active_ = false;
  wake_.wait(lock, [this] { return !busy_; });
  task_ = nullptr;
}

void SideTask::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    wake_.wait_for(lock, kTick, [this] { return quit_; });
    if (quit_ || !active_ || Clock::now() < next_) continue;
    busy_ = true;
    Task task = task_;
    const Schedule schedule = schedule_;
    const Clock::duration elapsed = Clock::now() - began_;
    lock.unlock();
    if (schedule.connection && !opened_) {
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
