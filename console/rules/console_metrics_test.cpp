#include "console/rules/console_metrics.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace qor::console {
namespace {

using operations::JobRun;
using operations::RunOutcome;

const DateTime kNoon = DateTime::FromCivil(2026, 3, 14, 12, 0, 0);

JobRun ARun(const std::string& table, int start_minute, int seconds, RunOutcome outcome,
            long pid = 100) {
  JobRun run;
  run.table = table;
  run.host = "h1";
  run.pid = pid;
  run.started = kNoon.AddSeconds(start_minute * 60);
  run.ended = run.started.AddSeconds(seconds);
  run.outcome = outcome;
  run.inserted = 10;
  run.updated = 2;
  run.deleted = 1;
  run.lock_wait_seconds = 0.5 * pid;
  return run;
}

// The samples of an exposition by their name and labels ("qor_jobs_total{...}").
std::map<std::string, double> Samples(const std::string& text) {
  std::map<std::string, double> samples;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t blank = line.rfind(' ');
    const std::string value = line.substr(blank + 1);
    samples[line.substr(0, blank)] = value == "+Inf" ? 1e308 : std::stod(value);
  }
  return samples;
}

// Runs read again (the same window twice, an overlapping one, a run recorded late) count once;
// the history's pruning, a later read without the pruned runs, lowers nothing.
TEST(RunTallyTest, EachRunCountsOnce) {
  const JobRun a = ARun("tsmdm030", 0, 3, RunOutcome::kCopied);
  const JobRun b = ARun("tsmdm030", 1, 70, RunOutcome::kFailed);
  const JobRun c = ARun("tsmdm030", 1, 0, RunOutcome::kBusy, 101);  // same start, other process
  const JobRun d = ARun("TSCFG200", 2, 4000, RunOutcome::kCopied);  // a name in capitals
  JobRun never = ARun("tsmdm030", -200, 0, RunOutcome::kNeverEnded, 102);
  never.ended.reset();
  const JobRun stranger = ARun("tsnone01", 2, 1, RunOutcome::kCopied);
  const struct {
    const char* name;
    std::vector<JobRun> runs;
    std::optional<int> window_minute;  // nothing: the whole history
    long long copied_030, failed_030, busy_030, never_030, copied_200;
  } steps[] = {
      {"the whole history", {a, never}, -60, 1, 0, 0, 1, 0},
      {"the same again", {a}, -60, 1, 0, 0, 1, 0},
      {"new runs beside it", {a, b, c, d, stranger}, -60, 1, 1, 1, 1, 1},
      {"the old ones pruned", {b, c, d}, -60, 1, 1, 1, 1, 1},
      {"the window moved past a", {b, c, d}, 1, 1, 1, 1, 1, 1},
  };
  RunTally tally;
  const int t030 = *CatalogueIndex("tsmdm030");
  const int t200 = *CatalogueIndex("tscfg200");
  auto place = [](RunOutcome o) {
    return std::size_t(
        std::find(std::begin(operations::kAllOutcomes), std::end(operations::kAllOutcomes), o) -
        std::begin(operations::kAllOutcomes));
  };
  for (const auto& s : steps) {
    tally.Take(s.runs, kNoon.AddSeconds(*s.window_minute * 60));
    EXPECT_EQ(tally[t030].jobs[place(RunOutcome::kCopied)], s.copied_030) << s.name;
    EXPECT_EQ(tally[t030].jobs[place(RunOutcome::kFailed)], s.failed_030) << s.name;
    EXPECT_EQ(tally[t030].jobs[place(RunOutcome::kBusy)], s.busy_030) << s.name;
    EXPECT_EQ(tally[t030].jobs[place(RunOutcome::kNeverEnded)], s.never_030) << s.name;
    EXPECT_EQ(tally[t200].jobs[place(RunOutcome::kCopied)], s.copied_200) << s.name;
  }
  // Four runs of tsmdm030 (a, b, c and the one that never ended), each of 10, 2 and 1 rows.
  EXPECT_EQ(tally[t030].inserted, 40);
  EXPECT_EQ(tally[t030].updated, 8);
  EXPECT_EQ(tally[t030].deleted, 4);
  // Durations: 3 s, 70 s and 0 s for tsmdm030 (the run that never ended has none); 4000 s.
  EXPECT_EQ(tally[t030].durations[0], 1);  // 0 s <= 1
  EXPECT_EQ(tally[t030].durations[1], 1);  // 3 s <= 5
  EXPECT_EQ(tally[t030].durations[5], 1);  // 70 s <= 120
  EXPECT_EQ(tally[t200].durations.back(), 1);
  EXPECT_DOUBLE_EQ(tally[t030].duration_sum, 73);
  // The newest of two runs of one start: the one read last of them.
  EXPECT_EQ(tally[t030].last_started, kNoon.AddSeconds(60));
  EXPECT_EQ(tally[t030].last_copied, a.ended);
  EXPECT_EQ(tally[t200].last_copied, d.ended);
  // Only the window's runs are remembered: b, c and d.
  EXPECT_EQ(tally.remembered(), 3u);
}

// Every table and outcome has its series from the start, whatever the history holds, and the
// values are the tally's.
TEST(ConsoleMetricsTest, TheExposition) {
  RunTally tally;
  tally.Take({ARun("tsmdm030", 0, 3, RunOutcome::kCopied),
              ARun("tsmdm030", 1, 70, RunOutcome::kClaimLost)},
             std::nullopt);
  ConsoleGauges gauges;
  gauges.timer_running = true;
  gauges.timer_leader = true;
  gauges.workers_connected = 2;
  gauges.claims_held = 1;
  gauges.alerts = 4;
  gauges.alert_commands_failed = 1;
  gauges.alert_commands_dropped = 3;
  const std::string text = MetricsText(tally, gauges);
  const std::map<std::string, double> samples = Samples(text);
  const std::string t030 = "table=\"tsmdm030\"";
  const struct {
    std::string series;
    double value;
  } cases[] = {
      {"qor_jobs_total{" + t030 + ",outcome=\"copied\"}", 1},
      {"qor_jobs_total{" + t030 + ",outcome=\"claim_lost\"}", 1},
      {"qor_jobs_total{" + t030 + ",outcome=\"never_ended\"}", 0},
      {"qor_jobs_total{table=\"tssoc200\",outcome=\"failed\"}", 0},
      {"qor_rows_inserted_total{" + t030 + "}", 20},
      {"qor_rows_updated_total{" + t030 + "}", 4},
      {"qor_rows_deleted_total{table=\"tscfg200\"}", 0},
      {"qor_job_duration_seconds_bucket{" + t030 + ",le=\"1\"}", 0},
      {"qor_job_duration_seconds_bucket{" + t030 + ",le=\"5\"}", 1},
      {"qor_job_duration_seconds_bucket{" + t030 + ",le=\"60\"}", 1},
      {"qor_job_duration_seconds_bucket{" + t030 + ",le=\"120\"}", 2},
      {"qor_job_duration_seconds_bucket{" + t030 + ",le=\"+Inf\"}", 2},
      {"qor_job_duration_seconds_sum{" + t030 + "}", 73},
      {"qor_job_duration_seconds_count{" + t030 + "}", 2},
      {"qor_last_job_lock_wait_seconds{" + t030 + "}", 50},
      {"qor_last_success_timestamp_seconds{" + t030 + "}", UnixSeconds(kNoon.AddSeconds(3))},
      {"qor_timer_running", 1},
      {"qor_timer_leader", 1},
      {"qor_workers_connected", 2},
      {"qor_claims_held", 1},
      {"qor_history_readable", 1},
      {"qor_alerts_total", 4},
      {"qor_alert_command_failures_total", 1},
      {"qor_alert_command_dropped_total", 3},
  };
  for (const auto& c : cases) {
    auto it = samples.find(c.series);
    ASSERT_NE(it, samples.end()) << c.series;
    EXPECT_DOUBLE_EQ(it->second, c.value) << c.series;
  }
  // Tables without a run have no time of their last copy nor lock wait.
  EXPECT_EQ(samples.count("qor_last_success_timestamp_seconds{table=\"tscfg200\"}"), 0u);
  EXPECT_EQ(samples.count("qor_last_job_lock_wait_seconds{table=\"tscfg200\"}"), 0u);
  // The series are fixed: 17 tables by every outcome, 17 histograms of 11 buckets.
  std::size_t jobs = 0, buckets = 0;
  for (const auto& [series, value] : samples) {
    jobs += series.starts_with("qor_jobs_total{");
    buckets += series.starts_with("qor_job_duration_seconds_bucket{");
  }
  EXPECT_EQ(jobs, 17u * std::size(operations::kAllOutcomes));
  EXPECT_EQ(buckets, 17u * 11u);
  // Each family's HELP and TYPE come before its samples, once.
  std::istringstream lines(text);
  std::map<std::string, int> typed;
  std::string family;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("# TYPE ")) {
      family = line.substr(7, line.find(' ', 7) - 7);
      EXPECT_EQ(++typed[family], 1) << family;
    } else if (!line.starts_with("#")) {
      EXPECT_TRUE(line.starts_with(family)) << line << " after the TYPE of " << family;
    }
  }
}

// The wall clock's local time as Unix seconds, across a summer time change of the zone.
TEST(ConsoleMetricsTest, UnixSecondsFollowTheZone) {
  const char* before = std::getenv("TZ");
  const std::string saved = before ? before : "";
  const struct {
    const char* zone;
    DateTime local;
    double unix_seconds;
  } cases[] = {
      {"UTC0", DateTime::FromCivil(1970, 1, 1, 0, 0, 1), 1},
      {"UTC0", DateTime::FromCivil(2026, 3, 14, 12, 0, 0), 1773489600},
      {"CET-1CEST,M3.5.0,M10.5.0/3", DateTime::FromCivil(2026, 1, 15, 13, 0, 0), 1768478400},
      {"CET-1CEST,M3.5.0,M10.5.0/3", DateTime::FromCivil(2026, 7, 15, 14, 0, 0), 1784116800},
  };
  for (const auto& c : cases) {
    setenv("TZ", c.zone, 1);
    tzset();
    EXPECT_DOUBLE_EQ(UnixSeconds(c.local), c.unix_seconds) << c.zone << " " << c.local.ToIso();
  }
  if (before)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace qor::console
