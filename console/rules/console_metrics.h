// The console's metrics in Prometheus' text format: what the run history says of the jobs
// (counted once per run, table by table) and what the console knows now (its timer, the
// workers connected, the claims held, its alerts).
//
// Every series has the prefix qor_; labels are the seventeen catalogue tables and the six
// outcomes only, so the number of series is fixed whatever the history holds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/date_time.h"
#include "console/rules/console_catalogue.h"
#include "operations/run_history.h"

namespace qor::console {

// The upper bounds, in seconds, of the job duration histogram's buckets (+Inf follows).
inline constexpr std::array<double, 10> kDurationBuckets{1,   5,   15,  30,   60,
                                                         120, 300, 600, 1800, 3600};
inline constexpr std::size_t kOutcomeCount = std::size(operations::kAllOutcomes);

// "copied", "failed", "busy", "blocked", "claim_lost", "never_ended": an outcome as a label
// value (the history's name with an underscore for its blank).
std::string OutcomeLabel(operations::RunOutcome outcome);

// What the run history says, added up per table. Each run counts once, known by its table,
// host, process and start. The history loses old runs (QOR_HISTORY_DAYS), but the counters
// never go down: a run once counted stays counted while the tally lives.
class RunTally {
 public:
  struct Table {
    std::array<long long, kOutcomeCount> jobs{};  // by outcome, in kAllOutcomes' order
    long long inserted = 0;
    long long updated = 0;
    long long deleted = 0;
    // Runs that ended, by the first bucket whose bound their duration does not pass; the last
    // place is +Inf.
    std::array<long long, kDurationBuckets.size() + 1> durations{};
    double duration_sum = 0;
    // The newest run (by its start) and the end of the newest copied run.
    std::optional<DateTime> last_started;
    double last_lock_wait_seconds = 0;
    std::optional<DateTime> last_copied;
  };

  // Counts the runs of `runs` not counted before. The tally remembers the runs that started at
  // `window_start` or later (every run when nothing) to know them again, and forgets older
  // ones: `runs` holds the history's runs from `window_start` on, and older runs only in the
  // first call, which reads the whole history. The caller's window must take in every run that
  // may still be recorded: a run that started before a later call's window and is recorded
  // after this call is never counted. Runs of tables that are not in the catalogue are left
  // out.
  void Take(const std::vector<operations::JobRun>& runs, std::optional<DateTime> window_start);

  const Table& operator[](int index) const { return tables_.at(static_cast<std::size_t>(index)); }
  // The runs that the tally remembers (a bound on its memory: the window's runs).
  std::size_t remembered() const { return seen_.size(); }

 private:
  using RunKey =
      std::tuple<std::int64_t, std::string, std::string, long>;  // start, table, host, pid
  std::array<Table, kCatalogueSize> tables_{};
  std::set<RunKey> seen_;
};

// What the console knows now, beside the history.
struct ConsoleGauges {
  bool timer_running = false;
  // Whether this console leads the timer among the consoles of its database (the others stand
  // by with 0); ConsoleSignals::SetTimerLeader sets it.
  bool timer_leader = false;
  int workers_connected = 0;
  int claims_held = 0;
  bool history_readable = true;
  long long alerts = 0;
  long long alert_commands_failed = 0;
  long long alert_commands_dropped = 0;
};

// The local wall-clock time as seconds since 1970-01-01 UTC (the zone's rules of that date).
double UnixSeconds(const DateTime& local);

// The exposition: HELP and TYPE lines, then the samples; "\n" line ends.
std::string MetricsText(const RunTally& tally, const ConsoleGauges& gauges);

}  // namespace qor::console
