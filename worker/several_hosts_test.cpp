// Workers of two hosts on one PostgreSQL local database. Each "host" is a UTS namespace with a
// host name of its own (testing/worker_setup.h): the workers then tell each other apart by
// gethostname as on two machines, with no test-only way of naming a host in the worker.
// A worker stopped (SIGSTOP) past its lease is taken over by the other host's worker, which
// completes; continued, the stopped worker commits nothing and ends as claim lost. The host
// clocks, ten minutes apart, change no lease decision. The ERP store is on PostgreSQL too, so
// that it can change while a stopped worker holds a read of it. And the server restarted under a
// copy: the old rows stay and the next run completes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "erpsim/sample_data.h"
#include "operations/run_history.h"
#include "testing/crash_harness.h"
#include "testing/test_env.h"
#include "testing/worker_setup.h"

namespace qor::worker {
namespace {

using qor::testing::Backend;
using qor::testing::KillPoint;
using qor::testing::ProgramEnd;
using qor::testing::ReadTableState;
using qor::testing::RunningProgram;
using qor::testing::TableState;
using qor::testing::TempDir;
using qor::testing::TestDatabase;
using qor::testing::WorkerSetup;
using Environment = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kTable = "tscfg200";
constexpr long long kSampleRows = 400;
constexpr int kExitCopyFailed = 1;

class SeveralHostsTest : public ::testing::Test, protected qor::testing::WorkerWorld {
 protected:
  SeveralHostsTest()
      : WorkerWorld(Backend::kPostgres, Backend::kPostgres, kTable, kSampleRows, 5) {}

  void SetUp() override {
    const std::string why = qor::testing::HostNamesUnavailable();
    if (!why.empty()) GTEST_SKIP() << why;
  }

  // The ERP changes, so that each copy brings rows of its own.
  void ChangeErp(int seed) {
    erp::ChangeOptions changes;
    changes.count = 20;
    changes.seed = seed;
    changes.table = kTable;
    changes.today = DateTime::Now();
    erp::ApplyRandomChanges(*store_.Connect(), changes);
  }

  // A worker of `host` for the table, with the lease and a host clock `offset` seconds off.
  std::unique_ptr<RunningProgram> Start(const std::string& host, int lease, int offset,
                                        const KillPoint* pause_at = nullptr) {
    Environment environment = setup_.environment;
    environment.emplace_back("QOR_CLAIM_LEASE", std::to_string(lease));
    environment.emplace_back("QOR_CLOCK_OFFSET_SECONDS", std::to_string(offset));
    qor::testing::OnHost run =
        qor::testing::RunOnHost(host, qor::testing::kWorkerProgram, setup_.Arguments(kTable));
    return std::make_unique<RunningProgram>(run.program, run.arguments, environment, pause_at);
  }

  std::string Log() const {
    return qor::testing::ReadFile(std::filesystem::path(setup_.logs()) /
                                  (std::string(kTable) + ".log"));
  }

  // The outcome of the latest run of `host`'s workers in the run history. Each host writes
  // its own clock's start there: the order of the hosts' runs is not to be read from it.
  std::optional<operations::RunOutcome> LatestOutcome(const std::string& host) {
    for (const auto& run : operations::RecentRuns(*local_.Connect(), kTable, 10)) {
      if (run.host == host) return run.outcome;
    }
    return std::nullopt;
  }

  int RunsOf(const std::string& host, operations::RunOutcome outcome) {
    int count = 0;
    for (const auto& run : operations::RecentRuns(*local_.Connect(), kTable, 100)) {
      count += run.host == host && run.outcome == outcome;
    }
    return count;
  }
};

struct LeaseCase {
  const char* what;
  int method;         // 1 full, 2 changed data
  KillPoint stop_at;  // where the first host's worker stalls
  int lease;          // seconds
  double stall;       // seconds from the stop to the second host's worker
  int second_offset;  // the second host's clock, seconds off
  bool taken_over;
};

TEST_F(SeveralHostsTest, ALeaseDecidesATakeOverByTheServersClockAndTheLoserCommitsNothing) {
  const LeaseCase cases[] = {
      {"a full copy stalled before its commit, past its lease; the other host's clock ten "
       "minutes behind",
       1,
       {"copy.flushed"},
       3,
       5.0,
       -600,
       true},
      {"a changed-data copy stalled among its changes, past its lease; the other host's clock "
       "ten minutes ahead",
       2,
       {"copy.change", 8},
       3,
       5.0,
       600,
       true},
      {"a full copy stalled within its lease; the other host's clock ten minutes ahead, which "
       "would make the claim's own time look long past",
       1,
       {"copy.flushed"},
       30,
       1.0,
       600,
       false},
  };
  auto local = local_.Connect();
  int seed = 10;
  for (const LeaseCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A first copy to start from.
    local->Execute("UPDATE tstables SET syme = 1");
    ASSERT_EQ(RunWorker(setup_, kTable).exit_status, 0);
    local->Execute("UPDATE tstables SET syme = ?", {c.method});
    ChangeErp(++seed);

    auto first = Start("host-a", c.lease, 0, &c.stop_at);
    ASSERT_TRUE(first->WaitStopped()) << "the point was not reached";
    std::this_thread::sleep_for(std::chrono::duration<double>(c.stall));
    ChangeErp(++seed);
    const TableState before = ReadTableState(*local, kTable);

    const auto asked = std::chrono::steady_clock::now();
    auto second = Start("host-b", c.lease, c.second_offset);
    const ProgramEnd second_end = second->Wait();
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_EQ(second_end.exit_status, 0);
    const TableState after_second = ReadTableState(*local, kTable);

    first->Continue();
    const ProgramEnd first_end = first->Wait();
    const TableState after_first = ReadTableState(*local, kTable);
    EXPECT_EQ(after_first.in_use, Variant(0)) << "a claim is left";

    const std::string log = Log();
    if (c.taken_over) {
      std::printf("take-over of a stalled claim: the other host's worker ended after %.2f s\n",
                  took);
      EXPECT_NE(log.find("Took over the claim on table " + std::string(kTable)), std::string::npos)
          << log;
      EXPECT_NE(log.find("host-a"), std::string::npos) << log;
      // The stalled worker commits nothing: the table is the second worker's, exactly.
      EXPECT_EQ(first_end.exit_status, kExitCopyFailed);
      EXPECT_NE(log.find("was taken over"), std::string::npos) << log;
      EXPECT_EQ(after_first.rows, after_second.rows);
      EXPECT_EQ(after_first.lutm, after_second.lutm);
      EXPECT_EQ(after_second.rows, CopiedIntoFreshDatabase().rows);
      // Its own row, not the "never ended" that the take-over wrote for it while it stalled.
      EXPECT_EQ(LatestOutcome("host-a"), operations::RunOutcome::kClaimLost);
      EXPECT_EQ(RunsOf("host-a", operations::RunOutcome::kNeverEnded), 0);
    } else {
      // Busy: the second worker leaves the claim alone, and the first completes its copy.
      EXPECT_EQ(after_second.rows, before.rows);
      EXPECT_NE(log.find("is held by process"), std::string::npos) << log;
      EXPECT_EQ(first_end.exit_status, 0);
      EXPECT_EQ(LatestOutcome("host-a"), operations::RunOutcome::kCopied);
      EXPECT_EQ(LatestOutcome("host-b"), operations::RunOutcome::kBusy);
    }
    std::filesystem::remove(std::filesystem::path(setup_.logs()) / (std::string(kTable) + ".log"));
  }
}

// The server restarted (its sessions ended, the data kept) while a worker is in the middle of
// a full copy: the copy fails and says the connection went, the old rows stay, and the next
// run completes (the claim it leaves is taken over on this host, its owner being gone).
TEST_F(SeveralHostsTest, AServerRestartUnderACopyKeepsTheOldRowsAndTheNextRunCompletes) {
  auto local = local_.Connect();
  ASSERT_EQ(RunWorker(setup_, kTable).exit_status, 0);
  ChangeErp(40);
  const TableState before = ReadTableState(*local, kTable);

  const long long rows = static_cast<long long>(before.rows.size());
  ASSERT_GT(rows, 20);
  const KillPoint point{"copy.row", rows / 2};
  RunningProgram worker(qor::testing::kWorkerProgram, setup_.Arguments(kTable), setup_.environment,
                        &point);
  ASSERT_TRUE(worker.WaitStopped());
  const auto& env = qor::testing::TestEnv::Get();
  const std::string restart = "runuser -u postgres -- '" + (env.pg_bindir / "pg_ctl").string() +
                              "' -D '" + (env.pg_dir / "data").string() +
                              "' -m fast -w -t 60 restart >/dev/null";
  ASSERT_EQ(qor::testing::RunProgram("/bin/sh", {"-c", restart}, {}).exit_status, 0);
  worker.Continue();
  EXPECT_EQ(worker.Wait().exit_status, kExitCopyFailed);

  local = local_.Connect();
  const TableState now = ReadTableState(*local, kTable);
  EXPECT_EQ(now.rows, before.rows);
  EXPECT_EQ(now.lutm, before.lutm);
  const std::string log = Log();
  EXPECT_NE(log.find("connection"), std::string::npos) << log;

  ASSERT_EQ(RunWorker(setup_, kTable).exit_status, 0);
  const TableState after = ReadTableState(*local, kTable);
  EXPECT_EQ(after.in_use, Variant(0));
  EXPECT_EQ(after.rows, CopiedIntoFreshDatabase().rows);
}

}  // namespace
}  // namespace qor::worker
