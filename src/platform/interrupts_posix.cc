/*
 * Turns SIGINT, SIGTERM and SIGHUP into records read from a signalfd. The watch blocks the signals
 * before it opens the descriptor, Take() reads one record at a time, and the destructor empties
 * the descriptor before it restores the saved mask. The listener's thread polls that descriptor
 * together with a pipe, whose one byte ends the thread.
 */
#include <fcntl.h>
#include <poll.h>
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
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

InterruptWatch::InterruptWatch() : saved_(new Saved) {
  const sigset_t watched = Watched();
  if (sigprocmask(SIG_BLOCK, &watched, &saved_->mask) != 0) {
    saved_.reset();
    return;
  }
  // Non-blocking, so Take() and the destructor's drain return when no signal is pending instead of
  // waiting.
  fd_ = signalfd(-1, &watched, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd_ < 0) {
    // With no descriptor to read them from, the signals must not stay blocked.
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
    // An empty descriptor (EAGAIN) ends here, like any other failed read.
    return std::nullopt;
  }
  switch (info.ssi_signo) {
    case SIGTERM:
      return Interrupt::kTerminate;
    case SIGHUP:
      return Interrupt::kHangUp;
    default:
      return Interrupt::kInterrupt;
  }
}

InterruptListener::InterruptListener(InterruptWatch& watch,
                                     std::function<void(Interrupt)> on_signal)
    : watch_(watch), on_signal_(std::move(on_signal)) {
  // On either failure thread_ stays unjoinable, which the destructor checks before it writes to
  // the pipe.
  if (watch_.fd() < 0 || pipe2(stop_, O_CLOEXEC) != 0) return;
  thread_ = std::thread([this] { Listen(); });
}

InterruptListener::~InterruptListener() {
  if (thread_.joinable()) {
    const char stop = 1;
    while (write(stop_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  for (int fd : stop_) {
    if (fd >= 0) close(fd);
  }
}

void InterruptListener::Listen() {
  for (;;) {
    pollfd fds[2] = {{watch_.fd(), POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Stop is tested first, so signals still pending then stay in the watch for a later Take().
    if (fds[1].revents != 0) return;
    while (std::optional<Interrupt> signal = watch_.Take()) {
      on_signal_(*signal);
    }
  }
}

}  // namespace quillfen
