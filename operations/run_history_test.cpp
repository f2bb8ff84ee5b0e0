/*
 * Tests the run history on every backend that qor::testing::AllBackends lists, each test with its
 * own TestDatabase and one connection to it. Runs are written with RecordRun and read back through
 * RecentRuns, LatestRuns and RunsStartedSince, and whole JobRun values are compared, so any field
 * lost or altered on the way fails an equality. Two tests need no database: one holds the table's
 * statements to the local schema script, the other checks the outcome names and the reading of the
 * history-days variable.
 */
#include "operations/run_history.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "common/text.h"
#include "testing/test_env.h"

namespace qor::operations {
namespace {

using qor::testing::Backend;
using qor::testing::ScopedEnv;
using qor::testing::TestDatabase;

// A fixed start keeps every expectation exact: each other moment in these tests is this one
// shifted by seconds or days.
const DateTime kStart = DateTime::FromCivil(2026, 3, 14, 9, 5, 7);

// Every run built here ended three seconds after it started, so its seconds() is 3; each test
// changes only the fields it checks.
JobRun ARun(const std::string& table, DateTime started, RunOutcome outcome) {
  JobRun run;
  run.table = table;
  run.method = "full";
  run.host = "h1";
  run.pid = 4242;
  run.started = started;
  run.ended = started.AddSeconds(3);
  run.outcome = outcome;
  return run;
}

// db_ is declared before c_, so the database exists when c_ is made from it in the initialiser
// list.
class RunHistoryTest : public ::testing::TestWithParam<Backend> {
 protected:
  RunHistoryTest() : db_(GetParam()), c_(db_.Connect()) {}
  TestDatabase db_;
  std::unique_ptr<localdb::Connection> c_;
};

// Every field of a run comes back as it was written, whatever it holds.
TEST_P(RunHistoryTest, ARunComesBackAsItWasWritten) {
  // copied fills every optional field, so the equality checks below also cover the columns that a
  // default JobRun leaves empty.
  JobRun copied = ARun("tsmdm030", kStart, RunOutcome::kCopied);
  copied.method = "changed";
  copied.inserted = 7;
  copied.updated = 2;
  copied.deleted = 1;
  copied.rows_after = 1204;
  copied.period_from = DateTime::FromCivil(2026, 3, 13, 9, 0, 0);
  copied.period_to = kStart;
  copied.lock_wait_seconds = 0.25;
  JobRun failed = ARun("tsmdm030", kStart.AddSeconds(60), RunOutcome::kFailed);
  failed.failure = "Connection.Open: \"quoted\" and caf\\xe9";
  // A never-ended run has no end and no method; both must come back as empty, not as a zero time
  // or some default text.
  JobRun never = ARun("tsmdm030", kStart.AddSeconds(120), RunOutcome::kNeverEnded);
  never.ended.reset();
  never.method.clear();
  // The three start a minute apart, so newest first reads never, failed, copied.
  for (const JobRun& run : {copied, failed, never}) RecordRun(*c_, run, 90);
  std::vector<JobRun> back = RecentRuns(*c_, "tsmdm030", 10);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0], never);
  EXPECT_EQ(back[1], failed);
  EXPECT_EQ(back[2], copied);
  EXPECT_EQ(back[2].seconds(), 3);
  EXPECT_EQ(back[0].seconds(), std::nullopt);
  // The limit caps the count, and the name is matched exactly: the upper-case name finds nothing.
  EXPECT_EQ(RecentRuns(*c_, "tsmdm030", 2).size(), 2u);
  EXPECT_TRUE(RecentRuns(*c_, "TSMDM030", 10).empty());
}

// The newest run of each table; old runs of a table go as its next run is written, the other
// tables' stay.
TEST_P(RunHistoryTest, TheLatestRunsAndThePruning) {
  // keep_days is 90 throughout. The run at -10 days is exactly 90 days after the one at -100,
  // which is not more than 90, so the older one survives that write; the run at kStart is 100 days
  // after it and removes it. The tscfg200 run of the same age stays, since only the recorded run's
  // own table is pruned.
  RecordRun(*c_, ARun("tscfg200", kStart.AddDays(-100), RunOutcome::kCopied), 90);
  RecordRun(*c_, ARun("tsmdm030", kStart.AddDays(-100), RunOutcome::kFailed), 90);
  RecordRun(*c_, ARun("tsmdm030", kStart.AddDays(-10), RunOutcome::kBusy), 90);
  RecordRun(*c_, ARun("tsmdm030", kStart, RunOutcome::kCopied), 90);
  // tscfg200 has only its 100-day-old run, and that still counts as its latest.
  std::map<std::string, JobRun> latest = LatestRuns(*c_);
  ASSERT_EQ(latest.size(), 2u);
  EXPECT_EQ(latest.at("tsmdm030").outcome, RunOutcome::kCopied);
  EXPECT_EQ(latest.at("tscfg200").started, kStart.AddDays(-100));
  EXPECT_EQ(RecentRuns(*c_, "tsmdm030", 10).size(), 2u) << "the 100-day-old run is gone";
  EXPECT_EQ(RecentRuns(*c_, "tscfg200", 10).size(), 1u) << "another table's is not";
}

// The runs of every table from a moment on, that moment's own included; all of them without
// one.
TEST_P(RunHistoryTest, TheRunsStartedSinceAMoment) {
  // Two tables start exactly at kStart, so the cases below show that a run at `since` itself is
  // included.
  const struct {
    const char* table;
    int minutes;  // after kStart
  } runs[] = {{"tsmdm030", -30}, {"tscfg200", -1}, {"tsmdm030", 0}, {"tscfg200", 0},
              {"tsmdm100", 5}};
  for (const auto& r : runs) {
    RecordRun(*c_, ARun(r.table, kStart.AddSeconds(r.minutes * 60), RunOutcome::kCopied), 90);
  }
  // "a second later" drops both runs at kStart but keeps the one at +5 minutes; "after the last"
  // is 301 seconds, one past +300.
  const struct {
    const char* name;
    std::optional<DateTime> since;
    std::multiset<std::string> expected;  // table and minutes
  } cases[] = {
      {"all", std::nullopt,
       {"tsmdm030 -30", "tscfg200 -1", "tsmdm030 0", "tscfg200 0", "tsmdm100 5"}},
      {"from the start on", kStart, {"tsmdm030 0", "tscfg200 0", "tsmdm100 5"}},
      {"a second later", kStart.AddSeconds(1), {"tsmdm100 5"}},
      {"after the last", kStart.AddSeconds(301), {}},
  };
  for (const auto& c : cases) {
    std::multiset<std::string> got;
    for (const JobRun& run : RunsStartedSince(*c_, c.since)) {
      // The minutes are rebuilt from the offset to kStart; every offset is whole minutes, so -1800
      // seconds gives exactly -30.
      got.insert(run.table + " " + std::to_string((run.started.seconds() - kStart.seconds()) / 60));
      EXPECT_EQ(run.seconds(), 3) << c.name;
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// A database made by an earlier version has no history table: the first run makes it, and
// workers that do so at the same moment all succeed.
TEST_P(RunHistoryTest, ADatabaseWithoutTheTableGetsItOnFirstUse) {
  // Without the table, all three readers must answer empty rather than throw.
  c_->Execute("DROP TABLE qor_job_runs");
  EXPECT_TRUE(RecentRuns(*c_, "tsmdm030", 10).empty());
  EXPECT_TRUE(LatestRuns(*c_).empty());
  EXPECT_TRUE(RunsStartedSince(*c_, std::nullopt).empty());
  // Eight threads, each on its own connection and writing a different table, meet the missing
  // table at once; each stores its Error text in its own slot, so none overwrites another.
  std::vector<std::thread> workers;
  std::vector<std::string> errors(8);
  for (std::size_t i = 0; i < errors.size(); ++i) {
    workers.emplace_back([&, i] {
      try {
        auto connection = db_.Connect();
        RecordRun(*connection, ARun("t" + std::to_string(i), kStart, RunOutcome::kCopied), 90);
      } catch (const Error& e) {
        errors[i] = e.description();
      }
    });
  }
  for (std::thread& w : workers) w.join();
  for (const std::string& e : errors) EXPECT_EQ(e, "");
  // One latest run per table shows all eight writes landed.
  EXPECT_EQ(LatestRuns(*c_).size(), errors.size());
}

INSTANTIATE_TEST_SUITE_P(Backends, RunHistoryTest, ::testing::ValuesIn(qor::testing::AllBackends()),
                         [](const auto& info) { return qor::testing::BackendName(info.param); });

// The statements that make the table on first use are the script's own.
TEST(RunHistorySchemaTest, TheFirstUseMakesWhatTheScriptMakes) {
  // squeeze turns each run of whitespace into one space and trims the ends, so the script's line
  // breaks and indentation don't count but every other character must match.
  auto squeeze = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      if (std::isspace(static_cast<unsigned char>(c))) {
        if (!out.empty() && out.back() != ' ') out += ' ';
      } else {
        out += c;
      }
    }
    return TrimSpace(out);
  };
  // Every script statement naming qor_job_runs must equal one of the two statements in the header,
  // and there must be exactly two of them.
  int found = 0;
  for (const std::string& statement :
       qor::testing::SplitSqlScript(qor::testing::ReadFile(qor::testing::LocalSchemaPath()))) {
    if (statement.find("qor_job_runs") == std::string::npos) continue;
    ++found;
    const std::string squeezed = squeeze(statement);
    EXPECT_TRUE(squeezed == squeeze(kRunsTableStatement) ||
                squeezed == squeeze(kRunsIndexStatement))
        << squeezed;
  }
  EXPECT_EQ(found, 2);
}

TEST(RunHistorySchemaTest, OutcomesAndDaysKept) {
  for (RunOutcome outcome : kAllOutcomes) {
    // Each outcome's name reads back as that outcome; a name that only starts like one reads as
    // nothing.
    EXPECT_EQ(OutcomeFromName(OutcomeName(outcome)), outcome);
  }
  EXPECT_EQ(OutcomeFromName("copied later"), std::nullopt);
  struct Case {
    std::optional<std::string> value;
    int days;
  } cases[] = {{std::nullopt, 90}, {"30", 30}, {"0", 90}, {"-1", 90}, {"x", 90}, {"7d", 90}};
  for (const Case& c : cases) {
    ScopedEnv days(kHistoryDaysVariable, c.value);
    EXPECT_EQ(HistoryKeepDays(), c.days) << c.value.value_or("unset");
  }
}

}  // namespace
}  // namespace qor::operations
