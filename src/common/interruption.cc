/*
 * Passes a stop signal from one thread to another: the number travels in an atomic that is read
 * without the lock, while the mutex covers the canceller and its calls.
 */
#include "common/interruption.h"

#include <string>

namespace quillfen {

void Interruption::Request(Interrupt signal) {
  // Stored before the canceller runs, so a run whose statement it ends already finds the signal.
  // kTerminate, value 1, is stored as 2, since 0 means none.
  signal_.store(1 + static_cast<int>(signal));
  std::lock_guard<std::mutex> lock(mutex_);
  if (cancel_) cancel_();
}

std::optional<Interrupt> Interruption::requested() const {
  const int v = signal_.load();
  if (v == 0) return std::nullopt;
  return static_cast<Interrupt>(v - 1);
}

void Interruption::SetCanceller(std::function<void()> cancel) {
  std::lock_guard<std::mutex> lock(mutex_);
  cancel_ = std::move(cancel);
}

Status StoppedBy(Interrupt signal, const std::string& doing) {
  return Status(ErrorKindOf(signal), std::string(SignalName(signal)) +
                                         " arrived while " + doing +
                                         ": stopped there.");
}

}  // namespace quillfen
