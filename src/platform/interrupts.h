// ^C and termination requests as events to read rather than as the end of
// the process: while an InterruptWatch lives, SIGINT and SIGTERM are held
// for it (blocked in the calling thread, which must be the only one) and
// can be waited for beside other descriptors. POSIX implementation
// (signalfd) in interrupts_posix.cc.
#ifndef QUILLFEN_PLATFORM_INTERRUPTS_H_
#define QUILLFEN_PLATFORM_INTERRUPTS_H_

#include <memory>
#include <optional>

namespace quillfen {

enum class Interrupt { kInterrupt, kTerminate };  // SIGINT, SIGTERM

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

}  // namespace quillfen

#endif  // QUILLFEN_PLATFORM_INTERRUPTS_H_
