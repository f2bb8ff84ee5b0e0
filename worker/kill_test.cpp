// QORDbSync killed at points spread over a full copy and over a changed-data copy, on both
// databases: the local table then holds its old rows and lutm or the new ones, never a
// mixture; the claim the dead worker left is taken over; and the next run completes. And
// QORDbSync losing its database in the middle of a copy (the server's sessions ended, the disk
// full): the copy fails with the cause named first, the old rows stay, the next run completes.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

#include "common/connection_string.h"
#include "directory/directory.h"
#include "erpsim/sample_data.h"
#include "operations/process_owner.h"
#include "operations/run_history.h"
#include "testing/crash_harness.h"
#include "testing/fake_console.h"
#include "testing/held_lock.h"
#include "testing/test_env.h"
#include "testing/worker_setup.h"

namespace qor::worker {
namespace {

using qor::testing::Backend;
using qor::testing::KillPoint;
using qor::testing::kWorkerProgram;
using qor::testing::OldOrNew;
using qor::testing::ProgramEnd;
using qor::testing::ReadTableState;
using qor::testing::RunProgram;
using qor::testing::RunWorker;
using qor::testing::TableState;
using qor::testing::TempDir;
using qor::testing::TestDatabase;
using qor::testing::WorkerSetup;
using qor::testing::WorkerWorld;

constexpr const char* kTable = "tscfg200";

// The store's rows of the table, for points that fall in the middle of its copy.
constexpr long long kSampleRows = 400;
// A large ERP for many workers at once: each full copy holds SQLite's write lock a while.
constexpr long long kLargeSampleRows = 40000;

// Ten points over each copy, from the connection to the release; every one must be reached.
std::vector<KillPoint> FullCopyPoints(long long rows) {
  return {{"job.connected"},  {"job.claimed"},        {"job.started"},  {"copy.cleared"},
          {"copy.row", 1},    {"copy.row", rows / 2}, {"copy.flushed"}, {"copy.stamped"},
          {"copy.committed"}, {"job.released"}};
}
std::vector<KillPoint> ChangedCopyPoints() {
  return {{"job.connected"},  {"job.claimed"},    {"job.started"},     {"copy.change", 1},
          {"copy.change", 2}, {"copy.change", 8}, {"copy.change", 16}, {"copy.stamped"},
          {"copy.committed"}, {"job.released"}};
}

struct KillCase {
  Backend backend;
  int method;  // 1 full, 2 changed data
};

void PrintTo(const KillCase& k, std::ostream* os) {
  *os << qor::testing::BackendName(k.backend) << (k.method == 1 ? ", full copy" : ", changed data");
}

std::string CaseName(const ::testing::TestParamInfo<KillCase>& info) {
  return std::string(qor::testing::BackendName(info.param.backend)) +
         (info.param.method == 1 ? "_Full" : "_Changed");
}

class KillTest : public ::testing::TestWithParam<KillCase>, protected WorkerWorld {
 protected:
  KillTest() : WorkerWorld(GetParam().backend, GetParam().backend, kTable, kSampleRows, 3) {}

  ProgramEnd Run(const KillPoint* point = nullptr) { return RunWorker(setup_, kTable, point); }
};

TEST_P(KillTest, AKilledCopyLeavesOldOrNewAndTheNextRunCompletes) {
  ASSERT_GT(rows_, 20) << "too few rows for points inside the copy";
  auto local = local_.Connect();
  auto store = store_.Connect();
  // A first, full copy to start from; then the method under test.
  ASSERT_EQ(Run().exit_status, 0);
  ASSERT_EQ(static_cast<long long>(ReadTableState(*local, kTable).rows.size()), rows_);
  local->Execute("UPDATE tstables SET syme = ?", {GetParam().method});

  std::vector<KillPoint> points =
      GetParam().method == 1 ? FullCopyPoints(rows_) : ChangedCopyPoints();
  for (std::size_t i = 0; i < points.size(); ++i) {
    const KillPoint& point = points[i];
    SCOPED_TRACE(point.CrashAtValue());
    // The ERP changes, so that the copy has something new to bring.
    erp::ChangeOptions changes;
    changes.count = 20;
    changes.seed = 100 + i;
    changes.table = kTable;
    changes.today = DateTime::Now();
    erp::ApplyRandomChanges(*store, changes);
    // An old stamp that no copy writes, so that the rows' stamp tells old from new. A
    // changed-data copy then reads the whole trail again, which brings the same rows.
    local->Execute("UPDATE tstables SET lutm = ? WHERE tablename = ?",
                   {DateTime::FromCivil(2001, 1, 1, 0, 0, static_cast<int>(i)), kTable});
    TableState before = ReadTableState(*local, kTable);

    ProgramEnd killed = Run(&point);
    ASSERT_TRUE(killed.killed) << "the point was not reached; the run ended with "
                               << killed.exit_status;
    TableState now = ReadTableState(*local, kTable);

    ProgramEnd next = Run();
    EXPECT_EQ(next.exit_status, 0);
    TableState after = ReadTableState(*local, kTable);
    EXPECT_EQ(after.in_use, Variant(0)) << "a claim is left";
    EXPECT_EQ(static_cast<long long>(after.rows.size()),
              store->Query(std::string("SELECT COUNT(*) FROM ") + kTable)[0][0].ToInteger());
    EXPECT_EQ(OldOrNew(now, before, after), "");
  }
  // The last run's rows are the store's, as a full copy into a fresh database brings them.
  EXPECT_EQ(ReadTableState(*local, kTable).rows, CopiedIntoFreshDatabase().rows);
}

// One tick of the console's timer starts a worker for every table at once. On SQLite the
// copies then wait for each other's write lock: all of them must still complete within the
// lock wait of QOR_LOCK_WAIT's default, the full copies of a first tick and, after the ERP has
// changed, the changed-data copies of a second.
class ManyWorkersTest : public ::testing::TestWithParam<Backend> {};

TEST_P(ManyWorkersTest, SeventeenWorkersStartedAtOnceAllComplete) {
  TempDir tmp;
  // The local database is the one under test; the large store is filled fastest on SQLite.
  TestDatabase store_db(Backend::kSqlite, false);
  TestDatabase local_db(GetParam());
  auto store = store_db.Connect();
  erp::SampleOptions options;
  options.rows = kLargeSampleRows;
  options.seed = 5;
  options.today = DateTime::Now();
  std::map<std::string, long long> counts = erp::CreateSampleStore(*store, options);
  WorkerSetup setup(store_db, local_db, tmp.path());
  auto connection = local_db.Connect();
  std::vector<std::string> tables;
  for (const auto& [table, rows] : counts) {
    tables.push_back(table);
    connection->Execute("INSERT INTO tstables (tablename, syme, in_use) VALUES (?, 1, 0)", {table});
  }
  ASSERT_EQ(tables.size(), 17u);

  auto tick = [&](const char* copies) {
    SCOPED_TRACE(copies);
    std::vector<ProgramEnd> ends(tables.size());
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < tables.size(); ++i) {
      workers.emplace_back([&, i] { ends[i] = RunWorker(setup, tables[i]); });
    }
    for (std::thread& w : workers) w.join();
    for (std::size_t i = 0; i < tables.size(); ++i) {
      SCOPED_TRACE(tables[i]);
      std::filesystem::path log = tmp.path() / "logs" / (tables[i] + ".log");
      EXPECT_EQ(ends[i].exit_status, 0)
          << (std::filesystem::exists(log) ? qor::testing::ReadFile(log) : "no table log");
      auto row =
          connection->Query("SELECT in_use, lutm FROM tstables WHERE tablename = ?", {tables[i]});
      EXPECT_EQ(row.at(0).at(0), Variant(0));
    }
    // Tables that the ERP lists whole hold exactly the store's rows.
    for (const char* table : {"tsmdm030", "tscfg220", "tscfg200"}) {
      SCOPED_TRACE(table);
      EXPECT_EQ(connection->Query(std::string("SELECT COUNT(*) FROM ") + table)[0][0].ToInteger(),
                store->Query(std::string("SELECT COUNT(*) FROM ") + table)[0][0].ToInteger());
    }
  };
  tick("full copies");
  EXPECT_EQ(connection->Query("SELECT COUNT(*) FROM tscfg220")[0][0].ToInteger(),
            counts.at("tscfg220"));

  erp::ChangeOptions changes;
  changes.count = 2000;
  changes.seed = 6;
  changes.today = DateTime::Now();
  erp::ApplyRandomChanges(*store, changes);
  connection->Execute("UPDATE tstables SET syme = 2");
  tick("changed-data copies");
}

// The lines of `text` that hold `piece`, by position: where in the text each one stands.
std::size_t Where(const std::string& text, const std::string& piece) {
  std::size_t at = text.find(piece);
  return at == std::string::npos ? text.size() + 1 : at;
}

// Every session of the worker on the PostgreSQL server ends in the middle of its full copy, as
// when the server restarts: the copy fails, and so does the release of its claim on the same
// connection. The worker still reports a failed copy (not a start that failed), names the
// copy's failure first and the release's after it, and the old rows stay; the next worker
// takes over the claim left behind and completes.
TEST(LostDatabaseTest, ServerSessionsEndingInACopyFailItWithItsCauseFirst) {
  TempDir tmp;
  TestDatabase store_db(Backend::kSqlite, false);
  TestDatabase local_db(Backend::kPostgres);
  auto store = store_db.Connect();
  erp::SampleOptions options;
  options.rows = kSampleRows;
  options.seed = 3;
  options.today = DateTime::Now();
  erp::CreateSampleStore(*store, options);
  const long long rows =
      store->Query(std::string("SELECT COUNT(*) FROM ") + kTable)[0][0].ToInteger();
  auto local = local_db.Connect();
  local->Execute("INSERT INTO tstables (tablename, syme, in_use) VALUES (?, 1, 0)", {kTable});
  WorkerSetup setup(store_db, local_db, tmp.path());
  ASSERT_EQ(RunWorker(setup, kTable).exit_status, 0);
  erp::ChangeOptions changes;
  changes.count = 20;
  changes.table = kTable;
  changes.today = DateTime::Now();
  erp::ApplyRandomChanges(*store, changes);
  // A stamp that no copy of this second writes, so that the next run's stamp is told apart.
  local->Execute("UPDATE tstables SET lutm = ? WHERE tablename = ?",
                 {DateTime::FromCivil(2001, 1, 1, 0, 0, 0), kTable});
  const TableState before = ReadTableState(*local, kTable);

  const std::filesystem::path err = tmp.path() / "stderr.txt";
  const KillPoint halfway{"copy.row", rows / 2};
  qor::testing::RunningProgram worker(kWorkerProgram, setup.Arguments(kTable), setup.environment,
                                      &halfway, err);
  ASSERT_TRUE(worker.WaitStopped()) << "the point was not reached";
  local->Execute(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
      "WHERE datname = current_database() AND pid <> pg_backend_pid()");
  worker.Continue();
  EXPECT_EQ(worker.Wait().exit_status, 1);

  const std::string said = qor::testing::ReadFile(err);
  EXPECT_LT(Where(said, "QORDbSync: the copy of " + std::string(kTable) + " failed: "),
            Where(said, "QORDbSync: then the release of its claim failed: ReleaseCopyInProgress"))
      << said;
  EXPECT_EQ(said.find("could not start"), std::string::npos) << said;
  const std::string log =
      qor::testing::ReadFile(tmp.path() / "logs" / (std::string(kTable) + ".log"));
  // The copy's failure is the job's first line after its date-time; the release's comes later.
  const std::size_t release = log.find("\"ReleaseCopyInProgress\"");
  ASSERT_NE(release, std::string::npos) << log;
  const std::size_t job = log.rfind("Date-Time :", release);
  ASSERT_NE(job, std::string::npos) << log;
  EXPECT_LT(log.find("\r\n", job) + 2, release) << log;
  TableState now = ReadTableState(*local, kTable);
  EXPECT_EQ(now.rows, before.rows);
  EXPECT_EQ(now.lutm, before.lutm);

  EXPECT_EQ(RunWorker(setup, kTable).exit_status, 0);
  TableState after = ReadTableState(*local, kTable);
  EXPECT_EQ(after.in_use, Variant(0));
  EXPECT_EQ(static_cast<long long>(after.rows.size()),
            store->Query(std::string("SELECT COUNT(*) FROM ") + kTable)[0][0].ToInteger());
  EXPECT_NE(after.lutm, before.lutm);
}

// The local SQLite database's disk fills up in the middle of a full copy: the copy fails with
// the disk named as the cause, the old rows and their lutm stay, and once there is room the
// next run completes.
TEST(LostDatabaseTest, AFullDiskFailsTheCopyAndKeepsTheOldRows) {
  if (geteuid() != 0) GTEST_SKIP() << "a small disk of its own (tmpfs) needs root to mount";
  TempDir tmp;
  const std::filesystem::path disk = tmp.path() / "disk";
  std::filesystem::create_directory(disk);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16m,mode=0700") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  struct Unmount {
    std::filesystem::path at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  TestDatabase store_db(Backend::kSqlite, false);
  auto store = store_db.Connect();
  erp::SampleOptions options;
  options.rows = kSampleRows;
  options.seed = 3;
  options.today = DateTime::Now();
  erp::CreateSampleStore(*store, options);
  const std::string local_string = "DRIVER=SQLite3;Database=" + (disk / "local.db").string();
  localdb::Connection local;
  local.Open(local_string);
  qor::testing::RunSqlScript(local, qor::testing::LocalSchemaPath());
  local.Execute("INSERT INTO tstables (tablename, syme, in_use) VALUES (?, 1, 0)", {kTable});
  WorkerSetup setup(store_db.connection_string(), local_string, tmp.path());
  ASSERT_EQ(RunWorker(setup, kTable).exit_status, 0);
  const TableState before = ReadTableState(local, kTable);
  ASSERT_FALSE(before.rows.empty());

  // Many more rows in the ERP, and a disk with little room left.
  options.rows = kLargeSampleRows;
  erp::CreateSampleStore(*store, options);
  struct statvfs fs {};
  ASSERT_EQ(statvfs(disk.c_str(), &fs), 0);
  const unsigned long long used = (fs.f_blocks - fs.f_bfree) * fs.f_frsize;
  const std::string small = "size=" + std::to_string(used + 256 * 1024);
  ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", MS_REMOUNT, small.c_str()), 0)
      << std::strerror(errno);

  const std::filesystem::path err = tmp.path() / "stderr.txt";
  qor::testing::RunningProgram worker(kWorkerProgram, setup.Arguments(kTable), setup.environment,
                                      nullptr, err);
  EXPECT_EQ(worker.Wait().exit_status, 1);
  const std::string said = qor::testing::ReadFile(err);
  EXPECT_NE(said.find("QORDbSync: the copy of " + std::string(kTable) + " failed: "),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("full"), std::string::npos) << said;
  TableState now = ReadTableState(local, kTable);
  EXPECT_EQ(now.rows, before.rows);
  EXPECT_EQ(now.lutm, before.lutm);

  ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", MS_REMOUNT, "size=256m"), 0)
      << std::strerror(errno);
  EXPECT_EQ(RunWorker(setup, kTable).exit_status, 0);
  TableState after = ReadTableState(local, kTable);
  EXPECT_EQ(after.in_use, Variant(0));
  EXPECT_EQ(static_cast<long long>(after.rows.size()),
            store->Query(std::string("SELECT COUNT(*) FROM ") + kTable)[0][0].ToInteger());
  local.Close();
}

// Every job leaves its row in the run history, with the counts its table log has: a copy, a
// second worker that finds the table held, a copy that meets a lock, and a worker killed in
// the middle, whose run the next worker records when it takes the claim over.
class JobHistoryTest : public ::testing::TestWithParam<Backend>, protected WorkerWorld {
 protected:
  JobHistoryTest() : WorkerWorld(GetParam(), GetParam(), kTable, kSampleRows, 3) {}
  std::vector<operations::JobRun> Runs() {
    return operations::RecentRuns(*local_.Connect(), kTable, 100);
  }
};

TEST_P(JobHistoryTest, EveryJobLeavesItsRow) {
  // A copy: its counts as the table log says them.
  ASSERT_EQ(RunWorker(setup_, kTable).exit_status, 0);
  std::vector<operations::JobRun> runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].outcome, operations::RunOutcome::kCopied);
  EXPECT_EQ(runs[0].method, "full");
  EXPECT_EQ(runs[0].host, operations::HostName());
  EXPECT_EQ(runs[0].inserted, rows_);
  EXPECT_EQ(runs[0].rows_after, rows_);
  ASSERT_TRUE(runs[0].ended.has_value());
  EXPECT_LE(runs[0].started, *runs[0].ended);
  const std::string log =
      qor::testing::ReadFile(tmp_.path() / "logs" / (std::string(kTable) + ".log"));
  EXPECT_NE(log.find("Table : " + std::string(kTable) + " - " + std::to_string(rows_) +
                     " records Inserted"),
            std::string::npos)
      << log;

  // A second worker while the first holds the table: busy.
  {
    const KillPoint started{"job.started"};
    qor::testing::RunningProgram first(kWorkerProgram, setup_.Arguments(kTable), setup_.environment,
                                       &started);
    ASSERT_TRUE(first.WaitStopped());
    EXPECT_EQ(RunWorker(setup_, kTable).exit_status, 0);
    runs = Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].outcome, operations::RunOutcome::kBusy);
    EXPECT_EQ(runs[0].method, "");
    first.Continue();
    EXPECT_EQ(first.Wait().exit_status, 0);
  }
  runs = Runs();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(std::count_if(runs.begin(), runs.end(),
                          [](const operations::JobRun& r) {
                            return r.outcome == operations::RunOutcome::kCopied;
                          }),
            2);

  // The ERP store locked by another program: the copy fails after one second's wait, and its
  // row says why.
  {
    std::vector<std::pair<std::string, std::string>> environment = setup_.environment;
    environment.emplace_back("QOR_LOCK_WAIT", "1");
    qor::testing::HeldLock lock(store_.Connect(), kTable);
    EXPECT_EQ(RunProgram(kWorkerProgram, setup_.Arguments(kTable), environment).exit_status, 1);
  }
  runs = Runs();
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].outcome, operations::RunOutcome::kFailed);
  EXPECT_NE(runs[0].failure.find("locked"), std::string::npos) << runs[0].failure;
  EXPECT_EQ(runs[0].rows_after, std::nullopt);

  // Killed in the middle: the next worker records the dead run, from its claim's start.
  const KillPoint halfway{"copy.row", rows_ / 2};
  ASSERT_TRUE(RunWorker(setup_, kTable, &halfway).killed);
  ASSERT_EQ(RunWorker(setup_, kTable).exit_status, 0);
  runs = Runs();
  ASSERT_EQ(runs.size(), 6u);
  EXPECT_EQ(runs[0].outcome, operations::RunOutcome::kCopied);
  const operations::JobRun& dead = runs[0].started < runs[1].started ? runs[0] : runs[1];
  EXPECT_EQ(dead.outcome, operations::RunOutcome::kNeverEnded);
  EXPECT_FALSE(dead.ended.has_value());
  EXPECT_NE(dead.failure.find("took its claim over"), std::string::npos) << dead.failure;
}

INSTANTIATE_TEST_SUITE_P(Backends, JobHistoryTest, ::testing::ValuesIn(qor::testing::AllBackends()),
                         [](const auto& info) { return qor::testing::BackendName(info.param); });

// A copy reports its rows to the console while it runs, at the period asked, rising; a console
// of an earlier version, which knows only the design's members, refuses the first report and
// gets every one of the design's messages all the same.
TEST(ProgressTest, ARunningCopyReportsItsRowsAtItsPeriod) {
  TempDir tmp;
  TestDatabase store_db(Backend::kSqlite, false);
  TestDatabase local_db(Backend::kSqlite);
  auto store = store_db.Connect();
  erp::SampleOptions options;
  options.rows = kLargeSampleRows;
  options.seed = 5;
  options.today = DateTime::Now();
  const long long rows = erp::CreateSampleStore(*store, options).at("tssoc210");
  local_db.Connect()->Execute(
      "INSERT INTO tstables (tablename, syme, in_use) VALUES ('tssoc210', 1, 0)");
  WorkerSetup setup(store_db, local_db, tmp.path());
  const std::string period_ms = "50";
  std::vector<std::pair<std::string, std::string>> environment = setup.environment;
  environment.emplace_back("QOR_PROGRESS_MS", period_ms);
  std::vector<std::string> arguments = setup.Arguments("tssoc210");
  arguments[0].erase(arguments[0].rfind(",silent"));  // reporting to the console this time

  for (bool earlier_console : {false, true}) {
    SCOPED_TRACE(earlier_console ? "a console of an earlier version" : "this version's console");
    TempDir runtime;
    qor::testing::FakeConsole console(runtime.path());
    if (earlier_console) console.KnowOnly({"writeToMessageBox", "WriteToAlertBox"});
    ASSERT_EQ(RunProgram(kWorkerProgram, arguments, environment).exit_status, 0);
    std::vector<std::pair<long long, double>> reports;
    for (const auto& call : console.calls()) {
      if (call.member != "WriteProgress") continue;
      ASSERT_EQ(call.args.size(), 3u);
      EXPECT_EQ(call.args[0], Variant("tssoc210"));
      reports.emplace_back(call.args[1].ToInteger(), call.args[2].ToDouble());
    }
    const std::vector<std::string> messages = console.Texts("writeToMessageBox");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], " Table tssoc210: - " + std::to_string(rows) +
                               "records inserted - 0 records updated - 0 records deleted");
    if (earlier_console) {
      EXPECT_EQ(reports.size(), 1u) << "a refused report is not sent again";
      continue;
    }
    ASSERT_GE(reports.size(), 2u) << "the copy took less than two periods";
    for (std::size_t i = 1; i < reports.size(); ++i) {
      EXPECT_LE(reports[i - 1].first, reports[i].first) << "rows never go back";
      EXPECT_GE(reports[i].second - reports[i - 1].second, 0.045) << "a report before its period";
    }
    EXPECT_GT(reports.back().first, 0);
    EXPECT_LE(reports.back().first, rows);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ManyWorkersTest,
                         ::testing::ValuesIn(qor::testing::AllBackends()),
                         [](const auto& info) { return qor::testing::BackendName(info.param); });

INSTANTIATE_TEST_SUITE_P(Copies, KillTest,
                         ::testing::Values(KillCase{Backend::kSqlite, 1},
                                           KillCase{Backend::kSqlite, 2},
                                           KillCase{Backend::kPostgres, 1},
                                           KillCase{Backend::kPostgres, 2}),
                         CaseName);

}  // namespace
}  // namespace qor::worker
