#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

#include "platform/interrupts.h"

namespace quillfen {

struct InterruptWatch::Saved {
  sigset_t mask;
};

namespace {

sigset_t Watched() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

InterruptWatch::InterruptWatch() : saved_(new Saved) {
  const sigset_t watched = Watched();
  if (sigprocmask(SIG_BLOCK, &watched, &saved_->mask) != 0) {
    saved_.reset();
    return;
  }
  fd_ = signalfd(-1, &watched, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd_ < 0) {
    sigprocmask(SIG_SETMASK, &saved_->mask, nullptr);
    saved_.reset();
  }
}

InterruptWatch::~InterruptWatch() {
  if (fd_ < 0) return;
  // What arrived and was not taken is read away, so that unblocking does
  // not deliver it after all.
  while (Take()) {
  }
  close(fd_);
  sigprocmask(SIG_SETMASK, &saved_->mask, nullptr);
}

std::optional<Interrupt> InterruptWatch::Take() {
  if (fd_ < 0) return std::nullopt;
  signalfd_siginfo info;
  for (;;) {
    const ssize_t n = read(fd_, &info, sizeof info);
    if (n == static_cast<ssize_t>(sizeof info)) break;
    if (n < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
  return info.ssi_signo == SIGTERM ? Interrupt::kTerminate
                                   : Interrupt::kInterrupt;
}

}  // namespace quillfen
