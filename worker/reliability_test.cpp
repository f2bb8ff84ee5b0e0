// The worker against databases that another process holds or that are not there: a lock is
// waited for within one bound and then reported as a lock; a missing database is named and
// never created.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/connection_string.h"
#include "erp/store/store_components.h"
#include "testing/fake_console.h"
#include "testing/held_lock.h"
#include "testing/store_test_util.h"
#include "testing/test_env.h"
#include "worker/start_up.h"

namespace qor::worker {
namespace {

using qor::erp::TestStore;
using qor::testing::Backend;
using qor::testing::FakeConsole;
using qor::testing::HeldLock;
using qor::testing::ReadFile;
using qor::testing::ScopedEnv;
using qor::testing::TempDir;
using qor::testing::TestDatabase;

// Every test runs once per database backend.
class WorkerReliabilityTest : public ::testing::TestWithParam<Backend> {
 protected:
  // Members initialise in declaration order. tmp_ must exist before tmp_env_ reads its path, and
  // runtime_ before console_ listens in it. TMPDIR points into tmp_ for the worker.
  WorkerReliabilityTest()
      : local_(GetParam()), tmp_env_("TMPDIR", tmp_.path().string()), console_(runtime_.path()) {
    std::filesystem::create_directories(logs());
  }
  std::filesystem::path logs() const { return tmp_.path() / "logs"; }
  // The start-up text joins fields with commas. For table tsmdm030 it gives "<cs>,
  // ,tsmdm030,<tmp>/logs,cn=erp1, o=acme", and the fourth field is the directory that TableLog
  // reads.
  std::string Line(const std::string& connection_string, const std::string& table) const {
    return connection_string + ", ," + table + "," + logs().string() + ",cn=erp1, o=acme";
  }
  // A missing log file yields an empty text, so the find checks fail and print it rather than
  // throw.
  std::string TableLog(const std::string& table) const {
    std::filesystem::path file = logs() / (table + ".log");
    return std::filesystem::exists(file) ? ReadFile(file) : "";
  }
  // Every text the fake console received through WriteToAlertBox, one per line.
  std::string Alerts() const {
    std::string all;
    for (const std::string& text : console_.Texts("WriteToAlertBox")) all += text + "\n";
    return all;
  }

  TestDatabase local_;
  TempDir tmp_;
  ScopedEnv tmp_env_;
  TempDir runtime_;
  FakeConsole console_;
};

TEST_P(WorkerReliabilityTest, ALockedLocalDatabaseFailsTheCopyAsALock) {
  // Bounds how long the worker waits for the lock, so the held lock ends the run quickly.
  ScopedEnv wait(localdb::kLockWaitVariable, "1");
  auto local = local_.Connect();
  // The table's row exists unclaimed (in_use 0) before the lock is taken.
  local->Execute("INSERT INTO tstables (tablename, syme, in_use) VALUES ('tsmdm030', 1, 0)");
  int status;
  {
    // A second connection holds tstables only while the worker runs. The lock is released before
    // the checks query the table.
    HeldLock lock(local_.Connect(), "tstables");
    status = RunStartUp(Line(local_.connection_string(), "tsmdm030"));
  }
  EXPECT_EQ(status, kExitCopyFailed);
  std::string log = TableLog("tsmdm030");
  // The lock message names the database: the file path on SQLite, the database name elsewhere.
  const std::string database =
      GetParam() == Backend::kSqlite ? local_.file().string() : local_.name();
  EXPECT_NE(log.find("is locked: another process holds it"), std::string::npos) << log;
  EXPECT_NE(log.find(database), std::string::npos) << log;
  EXPECT_NE(Alerts().find("is locked: another process holds it"), std::string::npos) << Alerts();
  // The failure reaches the table log and the alert box, but the general log file is never
  // written.
  EXPECT_FALSE(std::filesystem::exists(logs() / "QORDBSynclog.txt"));
  // The claim was never made, so nothing holds the table now.
  EXPECT_EQ(local->Query("SELECT in_use FROM tstables")[0][0], Variant(0));
}

TEST_P(WorkerReliabilityTest, ALockedErpStoreFailsTheCopyAsALockAndReleasesTheClaim) {
  ScopedEnv wait(localdb::kLockWaitVariable, "1");
  TestStore store(GetParam());
  erp::StoreComponentFactory erp(store.settings());
  auto local = local_.Connect();
  local->Execute("INSERT INTO tstables (tablename, syme, in_use) VALUES ('tsmdm030', 1, 0)");
  int status;
  {
    // Here the lock sits on the ERP store's table. The local claim is made and must be released
    // again, so in_use is back to 0.
    HeldLock lock(store.Connect(), "tsmdm030");
    status = RunStartUp(Line(local_.connection_string(), "tsmdm030"), CreateMessHandler,
                        StandardDispatchTable(), &erp);
  }
  EXPECT_EQ(status, kExitCopyFailed);
  std::string log = TableLog("tsmdm030");
  EXPECT_NE(log.find("is locked: another process holds it"), std::string::npos) << log;
  const std::string database = *ConnectionString::Parse(store.connection_string()).Get("Database");
  EXPECT_NE(log.find(database), std::string::npos) << log;
  EXPECT_NE(Alerts().find("is locked"), std::string::npos) << Alerts();
  EXPECT_EQ(local->Query("SELECT in_use FROM tstables")[0][0], Variant(0));
}

TEST_P(WorkerReliabilityTest, AMissingDatabaseIsNamedAndNotCreated) {
  TestStore store(GetParam());
  erp::StoreComponentFactory erp(store.settings());
  const bool sqlite = GetParam() == Backend::kSqlite;
  struct Case {
    const char* what;
    bool local_missing;  // else the ERP store is
  } cases[] = {{"local database", true}, {"ERP store", false}};
  // Each case points one side's Database at something that does not exist, while the other side
  // stays valid.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Removes the previous case's log so the checks see only this run.
    std::filesystem::remove(logs() / "tsmdm030.log");
    ConnectionString local = ConnectionString::Parse(local_.connection_string());
    ConnectionString erp_cs = ConnectionString::Parse(store.connection_string());
    ConnectionString& missing = k.local_missing ? local : erp_cs;
    std::string file = sqlite ? (tmp_.path() / "no_such.db").string() : "no_such_database";
    missing.Set("Database", file);
    erp::StoreSettings settings;
    std::string erp_string = erp_cs.ToString();
    // Every bus component resolves to the ERP string. It is altered only in the ERP-store case.
    settings.resolve = [erp_string](const std::string&) { return erp_string; };
    erp::StoreComponentFactory missing_erp(settings);
    // The claim row is needed only when the local database exists to hold it.
    if (!k.local_missing) {
      local_.Connect()->Execute(
          "INSERT INTO tstables (tablename, syme, in_use) VALUES ('tsmdm030', 1, 0)");
    }
    int status = RunStartUp(Line(local.ToString(), "tsmdm030"), CreateMessHandler,
                            StandardDispatchTable(), &missing_erp);
    EXPECT_EQ(status, kExitCopyFailed);
    std::string log = TableLog("tsmdm030");
    EXPECT_NE(log.find(file), std::string::npos) << log;
    if (sqlite) {
      EXPECT_NE(log.find("does not exist"), std::string::npos) << log;
      // On SQLite, opening a missing file must not create it.
      EXPECT_FALSE(std::filesystem::exists(file));
    }
    // The failure must name the missing database, not surface later as a missing table in a fresh
    // empty one.
    EXPECT_EQ(log.find("no such table"), std::string::npos) << log;
    local_.Connect()->Execute("DELETE FROM tstables");
  }
}

// A claim that no worker can take over blocks its table; the table log says what holds it,
// even in silent mode, and the job ends as "busy".
TEST_P(WorkerReliabilityTest, ABlockedTableSaysWhatHoldsIt) {
  // Each case writes one claim state and the log text it must produce. Cases marked sqlite_only
  // run on SQLite alone.
  struct Case {
    const char* what;
    const char* claim;  // the SET clause of the claim
    const char* expected;
    bool sqlite_only;
  } cases[] = {
      {"no owner", "in_use = 1", "by a claim that names no owner", false},
      {"no claim time", "in_use = 1, claim_host = 'h', claim_pid = 1",
       "since a time that cannot be read", false},
      {"unreadable claim time", "in_use = 1, claim_host = 'h', claim_pid = 1, claim_time = 'x'",
       "since a time that cannot be read", true},
      {"another host",
       "in_use = 1, claim_host = 'elsewhere', claim_pid = 7, "
       "claim_time = '2026-01-02 03:04:05'",
       "is held by process 7 on elsewhere since", false},
  };
  auto local = local_.Connect();
  for (const Case& k : cases) {
    if (k.sqlite_only && GetParam() != Backend::kSqlite) continue;
    SCOPED_TRACE(k.what);
    std::filesystem::remove(logs() / "tsmdm030.log");
    local->Execute("DELETE FROM tstables");
    // Inserted without in_use, then the case's SET clause writes the claim.
    local->Execute("INSERT INTO tstables (tablename, syme) VALUES ('tsmdm030', 1)");
    local->Execute(std::string("UPDATE tstables SET ") + k.claim);
    // Even in silent mode, a blocked table ends the job with kExitCompleted and still writes its
    // table log.
    EXPECT_EQ(RunStartUp(Line(local_.connection_string(), "tsmdm030") + ",silent"), kExitCompleted);
    std::string log = TableLog("tsmdm030");
    EXPECT_NE(log.find(k.expected), std::string::npos) << log;
    EXPECT_NE(log.find("Table tsmdm030"), std::string::npos) << log;
    // The blocking claim is left as it was.
    EXPECT_EQ(local->Query("SELECT in_use FROM tstables")[0][0], Variant(1));
  }
}

// Names each instance after its backend.
INSTANTIATE_TEST_SUITE_P(Backends, WorkerReliabilityTest,
                         ::testing::ValuesIn(qor::testing::AllBackends()),
                         [](const auto& info) { return qor::testing::BackendName(info.param); });

}  // namespace
}  // namespace qor::worker
