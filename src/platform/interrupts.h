// ^C, termination requests and hang-ups as events to read rather than as
// the end of the process: while an InterruptWatch lives, SIGINT, SIGTERM
// and SIGHUP are held for it (blocked in the calling thread, which must be
// the only one: threads started later inherit the block) and can be waited
// for beside other descriptors, or by an InterruptListener on a thread of
// its own. POSIX implementation (signalfd) in interrupts_posix.cc.
#ifndef QUILLFEN_PLATFORM_INTERRUPTS_H_
#define QUILLFEN_PLATFORM_INTERRUPTS_H_

#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "common/interrupt.h"

namespace quillfen {

class InterruptWatch {
 public:
  InterruptWatch();
  // Gives the signals back their former disposition; one that arrived and
  // was not taken is dropped.
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // A descriptor that reads as ready while a signal waits to be taken; -1
  // when the watch could not be set up (the signals then act as before).
  int fd() const { return fd_; }
  // The next signal that arrived, without waiting; nullopt for none.
  std::optional<Interrupt> Take();

 private:
  struct Saved;  // the signal mask before the watch
  std::unique_ptr<Saved> saved_;
  int fd_ = -1;
};

// Takes the signals of a watch as they come, on a thread of its own, and
// calls `on_signal` there with each, so that the thread the signals were
// blocked in can go on blocking in a call (a statement) that the callback
// makes end. `watch` must outlive the listener; without a working watch
// no thread is started and nothing is ever called.
class InterruptListener {
 public:
  InterruptListener(InterruptWatch& watch,
                    std::function<void(Interrupt)> on_signal);
  // Stops the thread, waiting for a call in flight.
  ~InterruptListener();
  InterruptListener(const InterruptListener&) = delete;
  InterruptListener& operator=(const InterruptListener&) = delete;

 private:
  void Listen();

  InterruptWatch& watch_;
  std::function<void(Interrupt)> on_signal_;
  int stop_[2] = {-1, -1};  // a pipe: written to stop the thread
  std::thread thread_;
};

}  // namespace quillfen

#endif  // QUILLFEN_PLATFORM_INTERRUPTS_H_
