/*
 * Tests clsDataCopy directly through RecordingEvents, once for each backend that AllBackends()
 * yields. Events are recorded as short strings such as "started tsmdm030", "busy tsmdm030" and
 * "done". The cases cover claiming and releasing a table's tstables row, choosing the method from
 * syme, busy tables, names in another case, and failures before and after the method is read with
 * their log lines. They also cover claims left by dead processes, workers started together, a log
 * directory that cannot be written, and the helpers a copy procedure is given.
 */
#include "worker/data_copy.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

#include "common/text.h"
#include "operations/log_file.h"
#include "operations/process_owner.h"
#include "testing/recording_events.h"
#include "testing/test_env.h"

namespace qor::worker {

using operations::FallbackLogDirectory;
using operations::HostName;
using operations::ProcessId;
namespace {

using qor::testing::Backend;
using qor::testing::ReadFile;
using qor::testing::TempDir;
using qor::testing::TestDatabase;

class DataCopyTest : public ::testing::TestWithParam<Backend> {
 protected:
  DataCopyTest() : db_(GetParam()), c_(db_.Connect()) {
    setenv("TMPDIR", tmp_.path().c_str(), 1);
    std::filesystem::create_directories(logs());
  }

  std::filesystem::path logs() const { return tmp_.path() / "logs"; }

  // Each call builds its own job and listener, so concurrent calls from several threads share only
  // the database and the dispatch table.
  std::vector<std::string> Run(const std::string& table, const DispatchTable& dispatch) {
    RecordingEvents events;
    clsDataCopy job(events, dispatch);
    job.StartDataCopy({.connection_string = db_.connection_string(),
                       .database = "",
                       .table = table,
                       .log_directory = logs().string(),
                       .bus_component = "cn=erp1, o=acme"});
    return events.events;
  }

  std::vector<Variant> Row(const std::string& table) {
    // The column order fixes the indexes the tests use: 0 is in_use, 1 reqd, 2 freq, 3 syme, 4
    // lutm and 5 claim_pid.
    auto rows = c_->Query(
        "SELECT in_use, reqd, freq, syme, lutm, claim_pid FROM tstables "
        "WHERE tablename = ?",
        {table});
    // An empty vector means the table has no row at all.
    return rows.empty() ? std::vector<Variant>{} : rows[0];
  }

  std::string Log(const std::string& table) { return ReadFile(logs() / (table + ".log")); }

  TempDir tmp_;
  TestDatabase db_;
  std::unique_ptr<localdb::Connection> c_;
};

// A dispatch table whose tsmdm030 runs `copy`.
DispatchTable With(CopyProcedure copy) {
  DispatchTable t = StandardDispatchTable();
  t.Add("tsmdm030", std::move(copy));
  return t;
}

// Matches the date-time header line: month/day/two-digit year, then the time, quoted and ended by
// CRLF.
const std::regex kDateTimeLine(R"("Date-Time :\d\d/\d\d/\d\d : \d\d:\d\d:\d\d"\r\n)");

TEST_P(DataCopyTest, TableWithoutRowIsClaimedCopiedAndReleased) {
  std::string seen;
  auto events = Run("tsmdm030", With([&](CopyContext& job, const std::string& table,
                                         const std::string& bus, SyncMethod method) {
                      // The row is read from inside the procedure to check that it is claimed by
                      // this process while the copy runs.
                      auto row = Row("tsmdm030");
                      EXPECT_EQ(row[0], Variant(1)) << "claimed while copying";
                      EXPECT_EQ(row[5], Variant(ProcessId()));
                      // The method is printed as its integer value, so the expected 1 here is
                      // kFullTable.
                      seen = table + "|" + bus + "|" + std::to_string(static_cast<int>(method));
                      job.Counts().inserted = 12;
                    }));
  EXPECT_EQ(events,
            (std::vector<std::string>{"started tsmdm030", "complete tsmdm030 12,0,0", "done"}));
  EXPECT_EQ(seen, "tsmdm030|cn=erp1, o=acme|1") << "syme defaults to 1: full copy";
  auto row = Row("tsmdm030");
  EXPECT_EQ(row[0], Variant(0));
  // After the job the row shows reqd 1, freq 0 and a released claim.
  EXPECT_EQ(row[1], Variant(1));
  EXPECT_EQ(row[2], Variant(0));
  EXPECT_TRUE(row[5].IsNull()) << "the release clears the owner";
}

TEST_P(DataCopyTest, SyncMethodChoosesTheCopy) {
  struct Case {
    Variant syme;
    SyncMethod expected;
  } cases[] = {{1, SyncMethod::kFullTable},
               {2, SyncMethod::kChangedData},
               {3, SyncMethod::kFullTable},
               {0, SyncMethod::kFullTable}};
  for (const Case& k : cases) {
    c_->Execute("DELETE FROM tstables WHERE 1=1");
    c_->Execute("INSERT INTO tstables (tablename, syme, in_use) VALUES ('tsmdm030', ?, 0)",
                {k.syme});
    // kUndefined stays only if the procedure is never called.
    SyncMethod got = SyncMethod::kUndefined;
    Run("tsmdm030",
        With([&](CopyContext&, const std::string&, const std::string&, SyncMethod m) { got = m; }));
    EXPECT_EQ(got, k.expected) << DebugString(k.syme);
  }
}

TEST_P(DataCopyTest, BusyTableIsLeftAlone) {
  // A claim made now by this very process is alive, so the job must leave the table and its data
  // alone.
  c_->Execute(
      "INSERT INTO tstables (tablename, in_use, syme, claim_host, claim_pid, claim_time) "
      "VALUES ('tsmdm030', 1, 1, ?, ?, ?)",
      {HostName(), ProcessId(), DateTime::Now()});
  c_->Execute("INSERT INTO tsmdm030 (cstp) VALUES ('A')");
  bool copied = false;
  auto events = Run("tsmdm030", With([&](CopyContext&, const std::string&, const std::string&,
                                         SyncMethod) { copied = true; }));
  EXPECT_EQ(events, (std::vector<std::string>{"busy tsmdm030", "done"}));
  EXPECT_FALSE(copied);
  EXPECT_EQ(Row("tsmdm030")[0], Variant(1)) << "the other claim stays";
  EXPECT_EQ(c_->Query("SELECT cstp FROM tsmdm030").size(), 1u);
}

TEST_P(DataCopyTest, UnknownAndMixedCaseNames) {
  // tsxyz999 has no entry in the standard table, yet the job still starts and completes with
  // counts 0, 0 and 0.
  c_->Execute("INSERT INTO tstables (tablename, in_use, syme) VALUES ('tsxyz999', 0, 1)");
  EXPECT_EQ(Run("tsxyz999", StandardDispatchTable()),
            (std::vector<std::string>{"started tsxyz999", "complete tsxyz999 0,0,0", "done"}));
  EXPECT_EQ(Row("tsxyz999")[0], Variant(0));

  std::string received;
  auto events =
      Run("TSMDM030",
          With([&](CopyContext& job, const std::string& table, const std::string&, SyncMethod) {
            received = table;
            job.LogCopyCounts(table, 0, 0, 0);
          }));
  // The procedure and the log file keep the name as given, while the tstables row uses the
  // lower-case name.
  EXPECT_EQ(received, "TSMDM030");
  EXPECT_EQ(events.back(), "done");
  EXPECT_TRUE(std::filesystem::exists(logs() / "TSMDM030.log"));
  // The table's one row, named as the catalogue names it.
  EXPECT_EQ(Row("tsmdm030")[0], Variant(0));
  EXPECT_TRUE(Row("TSMDM030").empty());
}

// One table has one tstables row and one claim, whatever the case the workers were started
// with; each worker's log and messages keep the name it was given.
TEST_P(DataCopyTest, ANameInAnotherCaseClaimsTheTablesOneRow) {
  struct Case {
    const char* why;
    const char* row;   // the table's row before the workers start, claimed by a live one
    bool row_claimed;  // whether that row is claimed by a live worker
    std::vector<std::string> names;  // workers started together
  } cases[] = {
      {"a live claim made as tsmdm030", "tsmdm030", true, {"TSMDM030"}},
      {"no row yet", nullptr, false, {"tscfg220", "TSCFG220"}},
      {"a free row", "tscfg220", false, {"TsCfg220", "TSCFG220", "tscfg220"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.why);
    c_->Execute("DELETE FROM tstables WHERE 1=1");
    // Cases without a row start from an empty tstables.
    if (k.row) {
      c_->Execute(
          "INSERT INTO tstables (tablename, in_use, syme, claim_host, claim_pid, claim_time) "
          "VALUES (?, ?, 1, ?, ?, ?)",
          {k.row, k.row_claimed ? 1 : 0, HostName(), ProcessId(), DateTime::Now()});
    }
    std::atomic<int> copies{0};
    CopyProcedure copy = [&](CopyContext& job, const std::string& table, const std::string&,
                             SyncMethod) {
      ++copies;
      job.LogCopyCounts(table, 0, 0, 0);
      // The sleep holds the claim long enough for the other workers, started together, to find it
      // busy.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    DispatchTable dispatch = With(copy);
    dispatch.Add("tscfg220", copy);
    std::vector<std::vector<std::string>> results(k.names.size());
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < k.names.size(); ++i) {
      workers.emplace_back([&, i] { results[i] = Run(k.names[i], dispatch); });
    }
    for (auto& w : workers) w.join();
    int started = 0;
    for (std::size_t i = 0; i < k.names.size(); ++i) {
      const std::string& name = k.names[i];
      // Each worker's first event is either its start or busy, named with the exact name that
      // worker was given.
      if (results[i][0] == "started " + name) {
        ++started;
        EXPECT_TRUE(std::filesystem::exists(logs() / (name + ".log"))) << name;
      } else {
        EXPECT_EQ(results[i][0], "busy " + name);
      }
    }
    // A live claim blocks every worker; otherwise exactly one worker copies.
    EXPECT_EQ(copies.load(), k.row_claimed ? 0 : 1);
    EXPECT_EQ(started, copies.load());
    // The surviving row takes the lower-case name, so {"TsCfg220", ...} expects "tscfg220".
    std::string table = ToLower(k.names[0]);
    auto rows = c_->Query("SELECT tablename, in_use FROM tstables");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], Variant(table));
    EXPECT_EQ(rows[0][1], Variant(k.row_claimed ? 1 : 0)) << "a live claim stays, ours is released";
    // Logs are removed so that the next case's existence checks see only their own files.
    for (const std::string& name : k.names) std::filesystem::remove(logs() / (name + ".log"));
  }
}

TEST_P(DataCopyTest, FailureBeforeTheMethodIsRead) {
  c_->Execute("INSERT INTO tstables (tablename, in_use, syme) VALUES ('tsmdm030', 0, NULL)");
  auto events = Run("tsmdm030", With([](CopyContext&, const std::string&, const std::string&,
                                        SyncMethod) { FAIL() << "not dispatched"; }));
  std::string log_file = (logs() / "tsmdm030.log").string();
  EXPECT_EQ(events, (std::vector<std::string>{"error tsmdm030 -1 DataCopy Failed, see logfile '" +
                                                  log_file + "' for Detail Error Message",
                                              "done"}));
  EXPECT_EQ(Row("tsmdm030")[0], Variant(0)) << "a failed job releases its claim";
  std::string log = Log("tsmdm030");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(log, m, kDateTimeLine)) << log;
  // The date-time line must open the log and be followed only by the inner error and then the
  // wrapping ReadSyncMethod line.
  EXPECT_EQ(m.position(0), 0);
  EXPECT_EQ(
      log.substr(m.length(0)),
      "\"ReadSyncMethod\",\"Invalid use of Null\"\r\n"
      "\"ReadSyncMethod\",\"Reading the synchronization Method for table tsmdm030 Failed\"\r\n");
}

TEST_P(DataCopyTest, FailureAfterTheMethodIsRead) {
  auto events = Run("tsmdm030",
                    With([](CopyContext& job, const std::string&, const std::string&, SyncMethod) {
                      // The procedure fails after the start event, so the events are started, the
                      // error and done.
                      throw Error(5, "Copy Service Types", " Copy of Service Types failed");
                    }));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], "started tsmdm030");
  EXPECT_EQ(events[1].rfind("error tsmdm030 -1 DataCopy Failed, see logfile '", 0), 0u);
  EXPECT_EQ(Row("tsmdm030")[0], Variant(0));
  std::string log = Log("tsmdm030");
  EXPECT_NE(log.find("\"Copy Service Types\",\" Copy of Service Types failed\"\r\n"),
            std::string::npos);
  // One date-time line per job, however many error lines follow.
  EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), kDateTimeLine),
                          std::sregex_iterator()),
            1);
}

TEST_P(DataCopyTest, TableLogCountLines) {
  // The clock is fixed so that the date-time lines can be compared exactly.
  qor::testing::ScopedClock clock(DateTime::FromCivil(2026, 12, 31, 23, 59, 58));
  Run("tsmdm030",
      With([](CopyContext& job, const std::string& table, const std::string&, SyncMethod) {
        job.LogCopyCounts(table, 12, 0, 0);
        job.LogCopyCounts(table, 3, 2, 1);
      }));
  // Each LogCopyCounts call writes its own date-time line, and zero counts get no line: 12, 0, 0
  // gives a single Inserted line, while 3, 2, 1 gives three.
  EXPECT_EQ(Log("tsmdm030"),
            "\"Date-Time :12/31/26 : 23:59:58\"\r\n"
            "\"Table : tsmdm030 - 12 records Inserted\"\r\n"
            "\"Date-Time :12/31/26 : 23:59:58\"\r\n"
            "\"Table : tsmdm030 - 3 records Inserted\"\r\n"
            "\"Table : tsmdm030 - 2 records Updated\"\r\n"
            "\"Table : tsmdm030 - 1 records Deleted\"\r\n");
}

TEST_P(DataCopyTest, BadDataSourceIsReportedAndClaimsNothing) {
  RecordingEvents events;
  clsDataCopy job(events);
  // The connection fails before any claim is made, so only the error and done are reported.
  job.StartDataCopy({.connection_string = "DSN=no_such_dsn;UID=x;PWD=y",
                     .database = "",
                     .table = "tsmdm030",
                     .log_directory = logs().string(),
                     .bus_component = "cn=a, o=b"});
  ASSERT_EQ(events.events.size(), 2u);
  EXPECT_EQ(events.events[0].rfind("error tsmdm030 -1", 0), 0u);
  std::string log = Log("tsmdm030");
  EXPECT_NE(log.find("Connection.Open"), std::string::npos) << log;
  // The password part of the connection string must not reach the log.
  EXPECT_EQ(log.find("PWD=y"), std::string::npos);
  EXPECT_TRUE(Row("tsmdm030").empty());
}

TEST_P(DataCopyTest, AClaimLeftByADeadWorkerIsTakenOver) {
  pid_t child = fork();
  // The child exits at once and is reaped, which leaves a process id that no longer runs.
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);  // a process id that no longer runs
  struct Case {
    std::string host;
    long pid;
    DateTime since;
    bool taken;
  } cases[] = {
      {HostName(), static_cast<long>(child), DateTime::Now().AddSeconds(-60), true},
      // Alive: this very process, claiming now.
      {HostName(), ProcessId(), DateTime::Now(), false},
      // A live process id that started after the claim was made is not its owner.
      {HostName(), ProcessId(), DateTime::Now().AddSeconds(-3600), true},
      // A claim of another host cannot be checked from here.
      {"other-host", static_cast<long>(child), DateTime::Now().AddSeconds(-60), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.host + " " + std::to_string(k.pid));
    c_->Execute("DELETE FROM tstables WHERE 1=1");
    c_->Execute(
        "INSERT INTO tstables (tablename, in_use, syme, claim_host, claim_pid, claim_time) "
        "VALUES ('tsmdm030', 1, 1, ?, ?, ?)",
        {k.host, k.pid, k.since});
    std::filesystem::remove(logs() / "tsmdm030.log");
    auto events = Run(
        "tsmdm030", With([](CopyContext&, const std::string&, const std::string&, SyncMethod) {}));
    if (k.taken) {
      EXPECT_EQ(events[0], "started tsmdm030");
      EXPECT_EQ(Row("tsmdm030")[0], Variant(0));
      // A takeover is logged with the process id of the claim it replaced.
      EXPECT_NE(Log("tsmdm030")
                    .find("Took over the claim on table tsmdm030 left by process " +
                          std::to_string(k.pid)),
                std::string::npos);
    } else {
      EXPECT_EQ(events[0], "busy tsmdm030");
      EXPECT_EQ(Row("tsmdm030")[0], Variant(1));
    }
  }
}

TEST_P(DataCopyTest, WorkersStartedTogetherCopyOnce) {
  std::atomic<int> copies{0};
  DispatchTable dispatch =
      With([&](CopyContext&, const std::string&, const std::string&, SyncMethod) {
        ++copies;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      });
  // Six workers start together on one table, so exactly one copies and five report busy.
  std::vector<std::vector<std::string>> results(6);
  std::vector<std::thread> threads;
  for (auto& r : results) {
    threads.emplace_back([&] { r = Run("tsmdm030", dispatch); });
  }
  for (auto& t : threads) t.join();
  int completed = 0, busy = 0;
  for (const auto& r : results) {
    if (r[0] == "started tsmdm030") ++completed;
    if (r[0] == "busy tsmdm030") ++busy;
  }
  EXPECT_EQ(copies.load(), 1);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(busy, 5);
}

TEST_P(DataCopyTest, AnUnwritableLogDirectoryLosesNoReport) {
  RecordingEvents events;
  DispatchTable dispatch = With([](CopyContext&, const std::string&, const std::string&,
                                   SyncMethod) { throw Error(5, "step", "went wrong"); });
  clsDataCopy job(events, dispatch);
  // The directory does not exist, so the job must write its log in FallbackLogDirectory() and name
  // that path in the error event.
  std::string missing = (tmp_.path() / "gone").string();
  job.StartDataCopy({.connection_string = db_.connection_string(),
                     .database = "",
                     .table = "tsmdm030",
                     .log_directory = missing,
                     .bus_component = "cn=a, o=b"});
  std::filesystem::path fallback = FallbackLogDirectory().value() / "tsmdm030.log";
  ASSERT_TRUE(std::filesystem::exists(fallback));
  EXPECT_NE(ReadFile(fallback).find("\"step\",\"went wrong\""), std::string::npos);
  EXPECT_EQ(events.events[1], "error tsmdm030 -1 DataCopy Failed, see logfile '" +
                                  fallback.string() + "' for Detail Error Message");
  // The claim is released even though the original log directory could not be used.
  EXPECT_EQ(Row("tsmdm030")[0], Variant(0));
}

TEST_P(DataCopyTest, DeleteAllRecordsAndStampLastUpdate) {
  c_->Execute("INSERT INTO tsmdm030 (cstp) VALUES ('A'), ('B')");
  DateTime stamp = DateTime::FromCivil(2026, 12, 11, 8, 9, 10);
  Run("tsmdm030",
      With([&](CopyContext& job, const std::string& table, const std::string&, SyncMethod) {
        job.DeleteAllRecords(table);
        // The procedure's connection carries a command timeout of 150 while it runs.
        EXPECT_EQ(job.Connection().CommandTimeout(), 150);
        job.StampLastUpdate(table, stamp);
        // StampLastUpdate writes lutm, column 4 of Row, and creates the row when the table has
        // none.
        job.StampLastUpdate("tsmdm100", stamp);  // adds the row it misses
      }));
  EXPECT_TRUE(c_->Query("SELECT cstp FROM tsmdm030").empty());
  EXPECT_EQ(Row("tsmdm030")[4], Variant(stamp));
  EXPECT_EQ(Row("tsmdm100")[4], Variant(stamp));
}

// Each instantiation is named after its backend, so a failure shows which database it ran on.
INSTANTIATE_TEST_SUITE_P(Backends, DataCopyTest, ::testing::ValuesIn(qor::testing::AllBackends()),
                         [](const auto& info) { return qor::testing::BackendName(info.param); });

}  // namespace
}  // namespace qor::worker
