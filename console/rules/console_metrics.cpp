/*
 * Turns the run history and the console's current state into a Prometheus text exposition.
 * RunTally::Take folds each batch of runs into per-table counters, remembering the window's runs
 * by start second, lowercased table, host and pid so that a run read again counts once.
 * MetricsText then walks every catalogue index and every outcome, writing zeros too, so the series
 * never depend on what the history holds. A Writer appends each family's HELP and TYPE lines
 * before its samples.
 */
#include "console/rules/console_metrics.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "common/text.h"

namespace qor::console {
namespace {

// Its index in kAllOutcomes is also its slot in Table::jobs.
std::size_t OutcomePlace(operations::RunOutcome outcome) {
  for (std::size_t i = 0; i < kOutcomeCount; ++i) {
    if (operations::kAllOutcomes[i] == outcome) return i;
  }
  return 1;  // failed: an outcome this version does not know is surely no copy
}

// A sample's value as the format writes it: integers without a fraction, others exactly
// enough to read back.
std::string Number(double value) {
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  // Whole values below 1e15 print without a fraction: 73.0 gives "73".
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    return std::to_string(static_cast<long long>(value));
  }
  char text[40];
  // Seventeen significant digits read back as the same double: 0.1 prints "0.10000000000000001".
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Take moves the text out, so a Writer serves one exposition.
class Writer {
 public:
  void Family(std::string_view name, std::string_view type, std::string_view help) {
    out_ += "# HELP ";
    out_ += name;
    out_ += ' ';
    out_ += help;
    out_ += "\n# TYPE ";
    out_ += name;
    out_ += ' ';
    out_ += type;
    out_ += '\n';
  }
  // `labels` as the format writes them between braces ("table=\"tsmdm030\""), or empty.
  void Sample(std::string_view name, const std::string& labels, double value) {
    out_ += name;
    // An empty label string writes the bare name, as the console's gauges need.
    if (!labels.empty()) out_ += "{" + labels + "}";
    out_ += ' ';
    out_ += Number(value);
    out_ += '\n';
  }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

std::string TableLabel(int index) {
  // Catalogue names are plain words: nothing in them needs the format's escapes.
  return "table=\"" + std::string(TableCatalogue()[static_cast<std::size_t>(index)].name) + "\"";
}

}  // namespace

std::string OutcomeLabel(operations::RunOutcome outcome) {
  std::string label(operations::OutcomeName(outcome));
  for (char& c : label) {
    if (c == ' ') c = '_';
  }
  return label;
}

void RunTally::Take(const std::vector<operations::JobRun>& runs,
                    std::optional<DateTime> window_start) {
  // Runs that started before the window can no longer come again: forget them.
  if (window_start) {
    // Keys order by start second first, so this drops the remembered runs that started in an
    // earlier second than the window.
    seen_.erase(seen_.begin(), seen_.lower_bound(RunKey{window_start->seconds(), "", "", 0}));
  }
  for (const operations::JobRun& run : runs) {
    // Lowercasing makes "TSCFG200" and "tscfg200" one table and one key; runs outside the
    // catalogue are never remembered.
    const std::optional<int> index = CatalogueIndex(ToLower(run.table));
    if (!index) continue;
    RunKey key{run.started.seconds(), ToLower(run.table), run.host, run.pid};
    // A run before the window is counted but not remembered, so the set holds only the window's
    // runs, and such a run read again would count twice.
    const bool in_window = !window_start || run.started >= *window_start;
    if (seen_.contains(key)) continue;
    if (in_window) seen_.insert(std::move(key));
    Table& table = tables_[static_cast<std::size_t>(*index)];
    ++table.jobs[OutcomePlace(run.outcome)];
    table.inserted += run.inserted;
    table.updated += run.updated;
    table.deleted += run.deleted;
    // Runs without an end stay out of the histogram; a negative duration counts as 0.
    if (std::optional<std::int64_t> seconds = run.seconds()) {
      const double duration = static_cast<double>(std::max<std::int64_t>(0, *seconds));
      // The bucket is the first bound the duration does not exceed: 70 s lands at index 5 (120),
      // 60 s at index 4, and 4000 s at index 10, the +Inf place.
      std::size_t bucket = 0;
      while (bucket < kDurationBuckets.size() && duration > kDurationBuckets[bucket]) ++bucket;
      ++table.durations[bucket];
      table.duration_sum += duration;
    }
    // With >=, the later-read of two runs with one start wins, and the lock wait follows the run
    // that is kept.
    if (!table.last_started || run.started >= *table.last_started) {
      table.last_started = run.started;
      table.last_lock_wait_seconds = run.lock_wait_seconds;
    }
    // Only copied runs with an end move last_copied, and only to a strictly later end.
    if (run.outcome == operations::RunOutcome::kCopied && run.ended &&
        (!table.last_copied || *run.ended > *table.last_copied)) {
      table.last_copied = run.ended;
    }
  }
}

double UnixSeconds(const DateTime& local) {
  // The zone's rules say whether summer time held then.
  std::tm tm = LocalTm(local.ToCivil());
  // Under TZ=UTC0, 2026-03-14 12:00:00 gives 1773489600.
  return static_cast<double>(std::mktime(&tm));
}

std::string MetricsText(const RunTally& tally, const ConsoleGauges& gauges) {
  Writer w;
  w.Family("qor_jobs_total", "counter",
           "Copy jobs in the run history by table and outcome (each run counted once; the "
           "history's pruning does not lower it).");
  // Zeros are written too, giving kCatalogueSize times kOutcomeCount job series.
  for (int t = 0; t < kCatalogueSize; ++t) {
    for (std::size_t o = 0; o < kOutcomeCount; ++o) {
      w.Sample("qor_jobs_total",
               TableLabel(t) + ",outcome=\"" + OutcomeLabel(operations::kAllOutcomes[o]) + "\"",
               static_cast<double>(tally[t].jobs[o]));
    }
  }
  // A pointer to member picks each row counter, so one loop serves all three families.
  struct RowFamily {
    const char* name;
    const char* help;
    long long RunTally::Table::*count;
  };
  for (const RowFamily& family :
       {RowFamily{"qor_rows_inserted_total", "Rows inserted by the jobs in the run history.",
                  &RunTally::Table::inserted},
        RowFamily{"qor_rows_updated_total", "Rows updated by the jobs in the run history.",
                  &RunTally::Table::updated},
        RowFamily{"qor_rows_deleted_total", "Rows deleted by the jobs in the run history.",
                  &RunTally::Table::deleted}}) {
    w.Family(family.name, "counter", family.help);
    for (int t = 0; t < kCatalogueSize; ++t) {
      w.Sample(family.name, TableLabel(t), static_cast<double>(tally[t].*family.count));
    }
  }
  w.Family("qor_job_duration_seconds", "histogram",
           "Seconds from a job's start to its end, for the jobs in the run history that ended.");
  for (int t = 0; t < kCatalogueSize; ++t) {
    const RunTally::Table& table = tally[t];
    // Buckets are cumulative: for runs of 3 s and 70 s, le=1 gives 0, le=5 through le=60 give 1,
    // and le=120 and +Inf give 2.
    long long cumulative = 0;
    for (std::size_t b = 0; b <= kDurationBuckets.size(); ++b) {
      cumulative += table.durations[b];
      const std::string bound = b < kDurationBuckets.size() ? Number(kDurationBuckets[b]) : "+Inf";
      w.Sample("qor_job_duration_seconds_bucket", TableLabel(t) + ",le=\"" + bound + "\"",
               static_cast<double>(cumulative));
    }
    w.Sample("qor_job_duration_seconds_sum", TableLabel(t), table.duration_sum);
    // The +Inf count is the number of runs with a duration, reused as _count.
    w.Sample("qor_job_duration_seconds_count", TableLabel(t), static_cast<double>(cumulative));
  }
  w.Family("qor_last_job_lock_wait_seconds", "gauge",
           "The longest wait for a lock of the local database in the table's newest job.");
  for (int t = 0; t < kCatalogueSize; ++t) {
    // A table with no run gets no sample rather than 0, as does a table with no copied run below.
    if (tally[t].last_started) {
      w.Sample("qor_last_job_lock_wait_seconds", TableLabel(t), tally[t].last_lock_wait_seconds);
    }
  }
  w.Family("qor_last_success_timestamp_seconds", "gauge",
           "When the table's newest completed copy ended, in seconds since 1970 (UTC).");
  for (int t = 0; t < kCatalogueSize; ++t) {
    if (tally[t].last_copied) {
      w.Sample("qor_last_success_timestamp_seconds", TableLabel(t),
               UnixSeconds(*tally[t].last_copied));
    }
  }
  // Flags are written as 1 or 0, each as one unlabelled sample.
  const struct {
    const char* name;
    const char* type;
    const char* help;
    double value;
  } console[] = {
      {"qor_claims_held", "gauge", "Tables that a worker holds now (their claims in tstables).",
       static_cast<double>(gauges.claims_held)},
      {"qor_workers_connected", "gauge", "Connections to the console's socket now (the workers').",
       static_cast<double>(gauges.workers_connected)},
      {"qor_timer_running", "gauge", "1 while the console's timer runs.",
       gauges.timer_running ? 1.0 : 0.0},
      {"qor_timer_leader", "gauge",
       "1 while this console runs the timer for the tables, 0 while it stands by.",
       gauges.timer_leader ? 1.0 : 0.0},
      {"qor_history_readable", "gauge",
       "1 when the last read of the run history and the claims succeeded.",
       gauges.history_readable ? 1.0 : 0.0},
      {"qor_alerts_total", "counter", "Alert box entries since the console started.",
       static_cast<double>(gauges.alerts)},
      {"qor_alert_command_failures_total", "counter",
       "Runs of the alert command that failed, were killed at their time limit or did not "
       "start.",
       static_cast<double>(gauges.alert_commands_failed)},
      {"qor_alert_command_dropped_total", "counter",
       "Alerts not given to the alert command because its queue was full.",
       static_cast<double>(gauges.alert_commands_dropped)},
  };
  for (const auto& gauge : console) {
    w.Family(gauge.name, gauge.type, gauge.help);
    w.Sample(gauge.name, "", gauge.value);
  }
  return w.Take();
}

}  // namespace qor::console
