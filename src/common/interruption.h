// A request to stop a run, made on the thread that takes the signals
// (platform's InterruptListener) and read by the run between its steps.
// While a statement runs, the run's session lends a canceller, which the
// request calls at once so that the statement ends promptly instead of
// being waited for: it must be safe to call from that other thread.
//
// Thread-safe; not copyable. Whoever lends a canceller takes it back
// (SetCanceller(nullptr)) before what it uses goes: taking it back waits
// for a call in flight.
#ifndef QUILLFEN_COMMON_INTERRUPTION_H_
#define QUILLFEN_COMMON_INTERRUPTION_H_

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

#include "common/interrupt.h"

namespace quillfen {

class Interruption {
 public:
  Interruption() = default;
  Interruption(const Interruption&) = delete;
  Interruption& operator=(const Interruption&) = delete;

  // Records `signal` (a later one replaces an earlier one: the exit status
  // is the last signal's) and calls the canceller lent, if any.
  void Request(Interrupt signal);
  // The last signal requested; nullopt while none was.
  std::optional<Interrupt> requested() const;

  // Lends `cancel` (empty: takes it back). Taking it back waits for a call
  // in flight on the other thread.
  void SetCanceller(std::function<void()> cancel);

 private:
  // 0 for none, else 1 + the Interrupt's value.
  std::atomic<int> signal_{0};
  std::mutex mutex_;  // guards cancel_ and its calls
  std::function<void()> cancel_;
};

// The failure of a run's step that stopped because `signal` asked it to:
// of ErrorKindOf(signal), saying that it stopped while `doing` ("waiting
// for the run lock").
Status StoppedBy(Interrupt signal, const std::string& doing);

}  // namespace quillfen

#endif  // QUILLFEN_COMMON_INTERRUPTION_H_
