// The headless mode, `QORServer --headless`: the console without a window, for a server
// without a display. It logs in with the values of config.ini and the password of
// $QOR_DB_PASSWORD, runs the same login checks (their messages on standard error), starts the
// timer and serves clsMessHandler, the entries of the message box on standard output and
// those of the alert box on standard error, both boxes going to their history files as in the
// window. SIGTERM (or SIGINT) stops the timer and ends the console once no worker holds an
// instance, waiting for them at most a given time.
#pragma once

#include <filesystem>

#include "console/session/console_signals.h"

namespace qor::console {

// Exit statuses of the headless mode.
inline constexpr int kHeadlessStopped = 0;      // ended on a signal, every worker gone
inline constexpr int kHeadlessCannotStart = 1;  // another console runs, or the login failed
inline constexpr int kHeadlessWorkersLeft = 3;  // ended while workers still held an instance

// The seconds that a signal waits for the workers by default.
inline constexpr int kDefaultStopTimeoutSeconds = 60;

struct HeadlessOptions {
  std::filesystem::path config_file;  // config.ini
  std::string console_directory;      // where the worker program is looked for
  int tick_ms = 0;
  int stop_timeout_seconds = kDefaultStopTimeoutSeconds;
  // The alert command and the metrics; the alerts go to the system journal too.
  SignalsOptions signals_options;
};

// Runs the headless console until a signal ends it; returns its exit status.
// REQUIRES: a QCoreApplication exists.
int RunHeadless(const HeadlessOptions& options);

}  // namespace qor::console
