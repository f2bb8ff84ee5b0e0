// What the console tells beyond its boxes, for both fronts: every alert-box entry to the
// system journal (the headless console) and to the operator's alert command, and its metrics
// over HTTP for a Prometheus server.
//
// It stands beside the session and reads what the session holds (its connection, its timer,
// the socket's connections) without changing it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "console/rules/console_metrics.h"
#include "console/rules/metrics_address.h"
#include "console/session/alert_command.h"
#include "console/session/alert_relay.h"
#include "console/session/console_host.h"
#include "console/session/console_session.h"
#include "console/session/metrics_server.h"
#include "console/session/system_journal.h"

namespace qor::console {

// How far back each scrape looks for runs recorded since the last: a run is recorded when it
// ends, so this is the longest a job may run unseen. A job that holds a claim longer widens
// the look back to its claim's start; the jobs that hold none (busy, blocked) end at once.
inline constexpr int kRecentRunsSeconds = 2 * 3600;

struct SignalsOptions {
  bool journal = false;                   // alerts to the system journal
  std::optional<MetricsAddress> metrics;  // serve metrics there
  AlertCommand::Options alert_command;    // its program empty: no command
};

class ConsoleSignals {
 public:
  // REQUIRES: `session` has opened; it and `host` (the session's) outlive the signals.
  ConsoleSignals(ConsoleSession& session, ConsoleHost& host, SignalsOptions options);
  ~ConsoleSignals();
  ConsoleSignals(const ConsoleSignals&) = delete;
  ConsoleSignals& operator=(const ConsoleSignals&) = delete;

  // Reads the whole run history once (the counters start from it) and serves the metrics when
  // asked to. Throws Error when the metrics' address cannot be served.
  void Start();
  // The port the metrics are served on, once started.
  std::optional<std::uint16_t> metrics_port() const { return metrics_port_; }

  // The metrics as a scrape gets them: the history read again for runs recorded since.
  std::string Metrics();

 private:
  // Counts the runs recorded since the last read; false when the history cannot be read.
  bool ReadHistory();

  ConsoleSession& session_;
  SignalsOptions options_;
  AlertRelay relay_;
  std::unique_ptr<SystemJournal> journal_;
  std::unique_ptr<AlertCommand> command_;
  std::unique_ptr<MetricsServer> metrics_;
  std::optional<std::uint16_t> metrics_port_;
  RunTally tally_;
  bool history_read_ = false;  // the whole history was read once
  bool history_readable_ = true;
  int claims_held_ = 0;
};

}  // namespace qor::console
