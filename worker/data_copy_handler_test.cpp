/*
 * Tests clsDataCopyHandler against a FakeConsole and a SQLite test database. The tests cover which
 * message, alert and cause calls each outcome produces, how long the console instance lives,
 * silent jobs, a console that cannot be created, a console that does not know WriteAlertCause, and
 * a console whose member fails. Each job runs for tsmdm030 through a dispatch table whose tsmdm030
 * entry is the test's own procedure. The fixture points TMPDIR at its own temporary directory and
 * creates the log directory before any job runs.
 */
#include "worker/data_copy_handler.h"

#include <gtest/gtest.h>

#include "testing/fake_console.h"
#include "testing/test_env.h"

namespace qor::worker {
namespace {

using qor::testing::Backend;
using qor::testing::FakeConsole;
using qor::testing::TempDir;
using qor::testing::TestDatabase;

const std::string kHyphens(54, '-');

class DataCopyHandlerTest : public ::testing::Test {
 protected:
  DataCopyHandlerTest() : db_(Backend::kSqlite), c_(db_.Connect()) {
    setenv("TMPDIR", tmp_.path().c_str(), 1);
    std::filesystem::create_directories(logs());
  }
  std::filesystem::path logs() const { return tmp_.path() / "logs"; }

  // Runs a job for tsmdm030 whose copy is `copy`.
  void Run(bool silent, CopyProcedure copy) {
    // The table is rebuilt on each Run so that one case's procedure does not carry over into the
    // next.
    dispatch_ = StandardDispatchTable();
    dispatch_.Add("tsmdm030", std::move(copy));
    // A new handler per Run starts each job with fresh console flags and result. dispatch_ is a
    // member because the handler holds only a reference to it.
    clsDataCopyHandler handler(CreateMessHandler, dispatch_);
    handler.HandleDataCopy({.connection_string = db_.connection_string(),
                            .database = "",
                            .table = "tsmdm030",
                            .log_directory = logs().string(),
                            .bus_component = "cn=a, o=b",
                            .silent = silent});
  }

  TempDir tmp_;
  TestDatabase db_;
  std::unique_ptr<localdb::Connection> c_;
  DispatchTable dispatch_;
};

// Each case prepares tstables, runs one job and compares the console's calls member by member.
TEST_F(DataCopyHandlerTest, MessagesOfEachOutcome) {
  const std::string log_file = (tmp_.path() / "logs" / "tsmdm030.log").string();
  struct Case {
    const char* name;
    std::function<void()> prepare;
    CopyProcedure copy;
    std::vector<std::string> messages;
    std::vector<std::string> alerts;
    std::vector<std::string> causes;  // the cause behind each alert (WriteAlertCause)
  } cases[] = {
      {"normal copy",
       [] {},
       [](CopyContext& job, const std::string&, const std::string&, SyncMethod) {
         // Only the inserted count is set, so the completion line reports 12, 0 and 0.
         job.Counts().inserted = 12;
       },
       {" Data copy of Table tsmdm030 started",
        " Table tsmdm030: - 12records inserted - 0 records updated - 0 records deleted"},
       {},
       {}},
      {"table busy",
       [&] {
         // A claim of another host cannot be checked, so the job reports the table as busy and the
         // procedure is never called.
         c_->Execute(
             "INSERT INTO tstables (tablename, in_use, claim_host, claim_pid, claim_time) "
             "VALUES ('tsmdm030', 1, 'elsewhere', 1, ?)",
             {DateTime::Now()});
       },
       {},
       {" For Table tsmdm030 datacopy is already in progress"},
       {},
       {}},
      {"failure after the method was read",
       [] {},
       [](CopyContext&, const std::string&, const std::string&, SyncMethod) {
         // The console is told -1 and pointed at the log file, while the cause carries the thrown
         // error's own source and description as "x: y".
         throw Error(5, "x", "y");
       },
       {" Data copy of Table tsmdm030 started", " Data copy of Table tsmdm030 failed."},
       {" Data copy of Table tsmdm030 failed.\r\nError is -1 DataCopy Failed, see logfile '" +
        log_file + "' for Detail Error Message\r\n" + kHyphens},
       {"x: y"}},
      {"failure before the method was read",
       [&] {
         // A NULL syme fails while the method is read, before the start event, so the failed line
         // is the only message.
         c_->Execute("INSERT INTO tstables (tablename, in_use, syme) VALUES ('tsmdm030', 0, NULL)");
       },
       {},
       {" Data copy of Table tsmdm030 failed."},
       {" Data copy of Table tsmdm030 failed.\r\nError is -1 DataCopy Failed, see logfile '" +
        log_file + "' for Detail Error Message\r\n" + kHyphens},
       {"ReadSyncMethod: Invalid use of Null"}},
  };
  for (Case& k : cases) {
    SCOPED_TRACE(k.name);
    // tstables is emptied so that no case sees another's row.
    c_->Execute("DELETE FROM tstables WHERE 1=1");
    k.prepare();
    TempDir runtime;
    // Each case gets a fresh console, and the instance is created once even when the job is busy
    // or fails early.
    FakeConsole console(runtime.path());
    Run(false, k.copy);
    EXPECT_EQ(console.Texts("writeToMessageBox"), k.messages);
    EXPECT_EQ(console.Texts("WriteToAlertBox"), k.alerts);
    std::vector<std::string> causes;
    for (const auto& call : console.calls()) {
      if (call.member == "WriteAlertCause") causes.push_back(call.args.at(0).ToText());
    }
    EXPECT_EQ(causes, k.causes);
    EXPECT_EQ(console.created(), 1);
    // Every call of the design's carries the event's time as a date-time value.
    for (const auto& call : console.calls()) {
      // WriteAlertCause carries only the cause, so it is left out of the two-argument check.
      if (call.member == "WriteAlertCause") continue;
      ASSERT_EQ(call.args.size(), 2u);
      EXPECT_EQ(call.args[0].kind(), Variant::Kind::kDateTime);
    }
  }
}

TEST_F(DataCopyHandlerTest, TheInstanceLivesFromTheStartUntilDone) {
  TempDir runtime;
  FakeConsole console(runtime.path());
  int live_during_copy = -1;
  Run(false, [&](CopyContext&, const std::string&, const std::string&, SyncMethod) {
    live_during_copy = console.live();
  });
  EXPECT_EQ(live_during_copy, 1);
  // The release is awaited for up to 100 polls of 10 ms, about one second, before the count is
  // checked.
  for (int i = 0; i < 100 && console.live() != 0; ++i) usleep(10000);
  EXPECT_EQ(console.live(), 0);
}

TEST_F(DataCopyHandlerTest, SilentModeSendsNothingAndStillLogs) {
  TempDir runtime;
  FakeConsole console(runtime.path());
  Run(true, [](CopyContext& job, const std::string& table, const std::string&, SyncMethod) {
    job.LogCopyCounts(table, 1, 0, 0);
  });
  // A silent job never calls the factory, yet the job's own log file is still written.
  EXPECT_EQ(console.created(), 0);
  EXPECT_TRUE(console.calls().empty());
  EXPECT_TRUE(std::filesystem::exists(logs() / "tsmdm030.log"));
}

TEST_F(DataCopyHandlerTest, NoConsoleMeansNoJob) {
  TempDir runtime;
  // The runtime directory holds no FakeConsole, so creating the console fails before the job
  // starts.
  setenv("QOR_RUNTIME_DIR", runtime.path().c_str(), 1);
  bool copied = false;
  try {
    Run(false,
        [&](CopyContext&, const std::string&, const std::string&, SyncMethod) { copied = true; });
    FAIL() << "no error without a console";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kCannotCreateObject);
    EXPECT_NE(e.description().find("QORServer.clsMessHandler"), std::string::npos);
  }
  EXPECT_FALSE(copied);
  // The failure comes before any claim, so tstables stays empty.
  EXPECT_TRUE(c_->Query("SELECT tablename FROM tstables").empty()) << "no table touched";
}

// A console of an earlier version knows only the design's members: the cause it refuses is
// left out, and the job keeps reporting to it.
TEST_F(DataCopyHandlerTest, AConsoleWithoutCausesKeepsItsReports) {
  TempDir runtime;
  FakeConsole console(runtime.path());
  // The cause member is unknown to this console, so the job skips it instead of dropping the
  // console; nothing is echoed to stderr.
  console.KnowOnly({"writeToMessageBox", "WriteToAlertBox"});
  ::testing::internal::CaptureStderr();
  Run(false, [](CopyContext&, const std::string&, const std::string&, SyncMethod) {
    throw Error(5, "x", "y");
  });
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.find("going on without it"), std::string::npos) << said;
  EXPECT_EQ(console.Texts("WriteToAlertBox").size(), 1u);
  // The refused WriteAlertCause call is still recorded by the fake, which makes it the fourth and
  // last call.
  ASSERT_EQ(console.calls().size(), 4u);  // started, failed, the alert, the refused cause
  EXPECT_EQ(console.calls().back().member, "WriteAlertCause");
}

TEST_F(DataCopyHandlerTest, AConsoleThatStopsAnsweringDoesNotFailTheCopy) {
  TempDir runtime;
  FakeConsole console(runtime.path());
  // The start message fails first, which drops the console, so no later event reaches it.
  console.FailMember("writeToMessageBox");
  bool copied = false;
  Run(false, [&](CopyContext& job, const std::string& table, const std::string&, SyncMethod) {
    copied = true;
    job.LogCopyCounts(table, 4, 0, 0);
  });
  EXPECT_TRUE(copied);
  // The claim is released and the counts reach the log even though the console was lost.
  EXPECT_EQ(c_->Query("SELECT in_use FROM tstables")[0][0], Variant(0));
  EXPECT_NE(qor::testing::ReadFile(logs() / "tsmdm030.log").find("4 records Inserted"),
            std::string::npos);
  EXPECT_EQ(console.calls().size(), 1u) << "the refused instance is dropped";
}

}  // namespace
}  // namespace qor::worker
