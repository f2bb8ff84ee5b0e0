// SIGTERM and SIGINT delivered on the event loop: the handler only writes the signal's number
// into a pipe, whose reading end a socket notifier watches, so that what the signal asks for
// runs between two events like any other, never inside the handler.
#pragma once

#include <signal.h>

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

#include "common/unique_fd.h"

namespace qor::console {

class TerminationSignals : public QObject {
 public:
  // From now on SIGTERM and SIGINT call `received` with the signal's number on the event loop.
  // Throws Error when the pipe cannot be made. REQUIRES: no other TerminationSignals exists.
  explicit TerminationSignals(std::function<void(int signal)> received);
  // The signals' earlier handling comes back.
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  static void Handler(int signal);
  void Read();

  std::function<void(int)> received_;
  UniqueFd read_end_;
  UniqueFd write_end_;
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction old_term_ {};
  struct sigaction old_int_ {};
};

}  // namespace qor::console
