/*
 * Turns SIGTERM and SIGINT into calls on the event loop through a self-pipe. The handler writes
 * the signal's number as one byte into a non-blocking pipe, and a socket notifier on the read end
 * calls Read, which hands each byte to the callback. The constructor publishes the write end
 * before it installs the handlers, and the destructor restores the old handlers before withdrawing
 * it.
 */
#include "console/session/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "common/error.h"
#include "common/error_numbers.h"

namespace qor::console {
namespace {

// The static handler cannot reach the object, so it finds the write end here; -1 makes it write
// nothing.
std::atomic<int> g_write_end{-1};

}  // namespace

void TerminationSignals::Handler(int signal) {
  // write may change errno under the interrupted code, so it is put back.
  const int saved_errno = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  const int fd = g_write_end.load();
  // A full pipe already holds a signal that the loop will see.
  if (fd >= 0) {
    ssize_t written = ::write(fd, &number, 1);
    static_cast<void>(written);
  }
  errno = saved_errno;
}

TerminationSignals::TerminationSignals(std::function<void(int)> received)
    : received_(std::move(received)) {
  int ends[2];
  // Close-on-exec: the workers that the console starts must not hold the pipe.
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw Error(
        kPathFileAccessError, "QORServer",
        std::string("Cannot make the pipe for the termination signals: ") + std::strerror(errno));
  }
  read_end_ = UniqueFd(ends[0]);
  write_end_ = UniqueFd(ends[1]);
  // Published before sigaction, so a signal arriving at once finds the pipe.
  g_write_end.store(write_end_.get());
  notifier_ = std::make_unique<QSocketNotifier>(read_end_.get(), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::Read);

  struct sigaction action {};
  action.sa_handler = &TerminationSignals::Handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, &old_term_);
  ::sigaction(SIGINT, &action, &old_int_);
}

TerminationSignals::~TerminationSignals() {
  ::sigaction(SIGTERM, &old_term_, nullptr);
  ::sigaction(SIGINT, &old_int_, nullptr);
  g_write_end.store(-1);
}

void TerminationSignals::Read() {
  unsigned char numbers[16];
  ssize_t n;
  // The read end is non-blocking, so the loop drains every queued byte, 16 at a time, and stops at
  // EAGAIN instead of blocking the loop.
  while ((n = ::read(read_end_.get(), numbers, sizeof numbers)) > 0) {
    for (ssize_t i = 0; i < n; ++i) received_(numbers[i]);
  }
}

}  // namespace qor::console
