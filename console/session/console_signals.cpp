/*
 * Wires the alert relay to its sinks and serves the metrics. The constructor adds a journal sink
 * and a command sink as the options ask. Start warns about an unusable command program and, when
 * given a metrics address, reads the history and listens. Each scrape calls Metrics, which reads
 * the history again and builds its gauges from the session, its socket, the relay and the command.
 * Say writes each notice as one flushed line on standard error, with the program's prefix.
 */
#include "console/session/console_signals.h"

#include <iostream>

#include "common/error.h"
#include "common/text.h"
#include "operations/claims.h"
#include "operations/run_history.h"

namespace qor::console {
namespace {

void Say(const std::string& line) { std::cerr << "QORServer: " << line << "\n" << std::flush; }

}  // namespace

ConsoleSignals::ConsoleSignals(ConsoleSession& session, ConsoleHost& host, SignalsOptions options)
    : session_(session), options_(std::move(options)), relay_(host) {
  // The relay runs its sinks in the order they were added, so the journal gets each alert before
  // the command does.
  if (options_.journal) {
    journal_ = std::make_unique<SystemJournal>();
    relay_.AddSink([this](const OutgoingAlert& alert) { journal_->Send(alert); });
  }
  if (!options_.alert_command.program.empty()) {
    command_ = std::make_unique<AlertCommand>(options_.alert_command, Say);
    relay_.AddSink([this](const OutgoingAlert& alert) { command_->Send(AlertJson(alert)); });
  }
}

ConsoleSignals::~ConsoleSignals() {
  // The entries held for their causes go before the command that takes them.
  relay_.Flush();
}

void ConsoleSignals::Start() {
  if (command_) {
    const std::string problem = AlertCommand::ProgramProblem(options_.alert_command.program);
    if (!problem.empty()) {
      Say(std::string(kAlertCommandVariable) + " names " +
          EchoInput(options_.alert_command.program) + ", which " + problem +
          ": each alert's run of it will fail");
    }
  }
  if (!options_.metrics) return;
  ReadHistory();
  metrics_ = std::make_unique<MetricsServer>([this] { return Metrics(); });
  // The notice shows the port that Listen returned, which may differ from the configured one.
  metrics_port_ = metrics_->Listen(*options_.metrics);
  MetricsAddress served = *options_.metrics;
  served.port = *metrics_port_;
  Say("serving metrics at http://" + MetricsAddressText(served) + "/metrics");
}

bool ConsoleSignals::ReadHistory() {
  localdb::Connection& connection = session_.connection();
  try {
    std::map<std::string, operations::Claim> claims = operations::ReadClaims(connection);
    // An example: with the two-hour default, a claim held since three hours ago moves window_start
    // back to that claim's start, so the look back spans three hours.
    DateTime window_start = DateTime::Now().AddSeconds(-kRecentRunsSeconds);
    for (const auto& [table, claim] : claims) {
      if (claim.since && *claim.since < window_start) window_start = *claim.since;
    }
    // The first read takes the whole history: the counters start from what it holds.
    std::vector<operations::JobRun> runs = operations::RunsStartedSince(
        connection, history_read_ ? std::optional<DateTime>(window_start) : std::nullopt);
    tally_.Take(runs, window_start);
    history_read_ = true;
    // When a read fails, this keeps the last good count.
    claims_held_ = static_cast<int>(claims.size());
    // Failing reads say one line until the history can be read again, and the recovery says one
    // too.
    if (!history_readable_) Say("the run history can be read again");
    history_readable_ = true;
    return true;
  } catch (const Error& e) {
    if (history_readable_) {
      Say("the metrics cannot read the run history: " +
          EscapeControls(e.description(), kEchoLimit, false));
    }
    history_readable_ = false;
    return false;
  }
}

std::string ConsoleSignals::Metrics() {
  // A failed read leaves the tally as it was, and the gauges show history_readable as false.
  ReadHistory();
  ConsoleGauges gauges;
  gauges.timer_running = session_.TimerRunning();
  gauges.timer_leader = session_.lead() == LeadState::kLeading;
  gauges.workers_connected = session_.server().connections();
  gauges.claims_held = claims_held_;
  gauges.history_readable = history_readable_;
  gauges.alerts = relay_.sent();
  // Without a command, both command counters stay at the values ConsoleGauges starts with.
  if (command_) {
    gauges.alert_commands_failed = command_->failed();
    gauges.alert_commands_dropped = command_->dropped();
  }
  return MetricsText(tally_, gauges);
}

}  // namespace qor::console
