#include "worker/start_up.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <regex>

#include "common/connection_string.h"
#include "common/text.h"
#include "testing/fake_console.h"
#include "testing/test_env.h"
#include "operations/log_file.h"

namespace qor::worker {

using operations::FallbackLogDirectory;
namespace {

using qor::testing::Backend;
using qor::testing::FakeConsole;
using qor::testing::ReadFile;
using qor::testing::TempDir;
using qor::testing::TestDatabase;
using qor::testing::WriteFile;

// The tables of these tests copy nothing: they are about starting.
const DispatchTable& NothingToCopy() {
  static const DispatchTable table = [] {
    DispatchTable t;
    t.Add("tsmdm030", [](CopyContext&, const std::string&, const std::string&, SyncMethod) {});
    return t;
  }();
  return table;
}

int RunStartUp(const std::string& line) {
  return qor::worker::RunStartUp(line, CreateMessHandler, NothingToCopy());
}

class StartUpTest : public ::testing::Test {
 protected:
  StartUpTest() : db_(Backend::kSqlite) {
    setenv("TMPDIR", tmp_.path().c_str(), 1);
    std::filesystem::create_directories(logs());
  }
  std::filesystem::path logs() const { return tmp_.path() / "logs"; }
  std::string Line(const std::string& table, const std::string& tail = "") {
    return db_.connection_string() + ", ," + table + "," + logs().string() + ",cn=erp1, o=acme" +
           tail;
  }
  TempDir tmp_;
  TestDatabase db_;
};

const std::regex kFailureEntry(
    "Date-Time :\\d\\d/\\d\\d/\\d\\d : \\d\\d:\\d\\d:\\d\\d\r\nData Copy Failed:\r\nError is - ");

TEST_F(StartUpTest, SixItemsRunTheCopy) {
  TempDir runtime;
  FakeConsole console(runtime.path());
  EXPECT_EQ(RunStartUp(Line("tsmdm030")), kExitCompleted);
  EXPECT_EQ(console.Texts("writeToMessageBox").front(), " Data copy of Table tsmdm030 started");
  EXPECT_FALSE(std::filesystem::exists(logs() / "QORDBSynclog.txt"));
}

TEST_F(StartUpTest, SeventhItemSwitchesOnSilentMode) {
  TempDir runtime;
  FakeConsole console(runtime.path());
  EXPECT_EQ(RunStartUp(Line("tsmdm030", ",x")), kExitCompleted);
  EXPECT_EQ(console.created(), 0);
  EXPECT_EQ(RunStartUp(Line("tsmdm030", ",")), kExitCompleted);
  EXPECT_EQ(console.created(), 1) << "an empty seventh item is no silent mode";
}

TEST_F(StartUpTest, FiveItemsAreRefusedWithTheExactEntry) {
  EXPECT_EQ(RunStartUp("DSN=q, ,tsmdm030, " + logs().string() + ",cn=erp1"), kExitStartFailed);
  std::string log = ReadFile(logs() / "QORDBSynclog.txt");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(log, m, kFailureEntry)) << log;
  EXPECT_EQ(m.position(0), 0);
  EXPECT_EQ(
      log.substr(m.length(0)),
      "9999: Invalid Number of Arguments, Expected 5 or More. \r\n Application cannot Start\r\n");
}

TEST_F(StartUpTest, FailuresWithoutAUsableLogDirectoryGoToTheTemporaryDirectory) {
  struct Case {
    std::string line;
    std::string expected;
  } cases[] = {
      {"a,b", "Invalid Number of Arguments"},
      {"DSN=q, ,tsmdm030,   ,cn=erp1, o=acme", "Log directory '' does not exist"},
      {"DSN=q, ,tsmdm030," + (tmp_.path() / "missing").string() + ",cn=erp1, o=acme",
       "does not exist"},
      {"", "Invalid Number of Arguments"},
  };
  const std::filesystem::path fallback = FallbackLogDirectory().value() / "QORDBSynclog.txt";
  for (const Case& k : cases) {
    std::filesystem::remove(fallback);
    EXPECT_EQ(RunStartUp(k.line), kExitStartFailed) << k.line;
    std::string log = ReadFile(fallback);
    EXPECT_NE(log.find(k.expected), std::string::npos) << k.line << "\n" << log;
  }
}

TEST_F(StartUpTest, UnsafeTableNamesAreRefused) {
  for (const std::string name : {"../x", "tsmdm030;drop", "a b", ""}) {
    EXPECT_EQ(RunStartUp(Line(name)), kExitStartFailed) << name;
  }
  EXPECT_NE(ReadFile(logs() / "QORDBSynclog.txt").find("Invalid table name '../x'"),
            std::string::npos);
  EXPECT_TRUE(db_.Connect()->Query("SELECT tablename FROM tstables").empty());
}

TEST_F(StartUpTest, NoConsoleAndBadDataSourceGiveNonZeroStatus) {
  TempDir runtime;
  setenv("QOR_RUNTIME_DIR", runtime.path().c_str(), 1);
  EXPECT_EQ(RunStartUp(Line("tsmdm030")), kExitStartFailed);
  EXPECT_NE(ReadFile(logs() / "QORDBSynclog.txt").find("Error is - 429: "), std::string::npos);
  EXPECT_TRUE(db_.Connect()->Query("SELECT tablename FROM tstables").empty());

  std::string bad = "DSN=no_such_dsn;UID=u;PWD=p, ,tsmdm030," + logs().string() + ",cn=a, o=b,x";
  EXPECT_EQ(RunStartUp(bad), kExitCopyFailed);
  EXPECT_NE(ReadFile(logs() / "tsmdm030.log").find("Connection.Open"), std::string::npos);
}

// Input from the command line reaches the log escaped and cut: it can neither start a line of
// its own nor fill the disk.
TEST_F(StartUpTest, HostileItemsAreEscapedAndCutInTheLog) {
  struct Case {
    std::string line;
    std::string expected;
  } cases[] = {
      {Line("x\r\nDate-Time :01/01/70 : 00:00:00\r\nforged"), "Invalid table name 'x\\r\\nDate"},
      {Line(std::string(1 << 20, 'a') + "-"), "[cut: 1048577 bytes in all]"},
      {"DSN=q, ,tsmdm030," + logs().string() + "/" + std::string(1 << 20, 'b') + ",cn=a, o=b",
       "[cut: "},
  };
  const std::filesystem::path fallback = FallbackLogDirectory().value() / "QORDBSynclog.txt";
  for (const Case& k : cases) {
    std::filesystem::remove(logs() / "QORDBSynclog.txt");
    std::filesystem::remove(fallback);
    EXPECT_EQ(RunStartUp(k.line), kExitStartFailed);
    std::filesystem::path file = std::filesystem::exists(logs() / "QORDBSynclog.txt")
                                     ? logs() / "QORDBSynclog.txt"
                                     : fallback;
    std::string log = ReadFile(file);
    EXPECT_LT(log.size(), 2 * kEchoLimit + 300) << log.substr(0, 300);
    EXPECT_NE(log.find(k.expected), std::string::npos) << log.substr(0, 300);
    // One entry: its three lines, and nothing that looks like a fourth.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log.substr(0, 300);
  }
}

// A table name longer than tstables.tablename holds is refused before anything is written (on
// SQLite, which enforces no width, it would be stored whole); one at the limit is taken.
TEST_F(StartUpTest, ATableNameLongerThanItsColumnIsRefused) {
  for (std::size_t length : {std::size_t{21}, std::size_t{100000}}) {
    SCOPED_TRACE(length);
    std::filesystem::remove(logs() / "QORDBSynclog.txt");
    EXPECT_EQ(RunStartUp(Line(std::string(length, 't')) + ",silent"), kExitStartFailed);
    EXPECT_NE(ReadFile(logs() / "QORDBSynclog.txt").find("holds at most 20 characters"),
              std::string::npos);
    EXPECT_TRUE(db_.Connect()->Query("SELECT tablename FROM tstables").empty());
  }
  // Twenty characters fit: claimed and released, nothing copied, as for any unknown name.
  EXPECT_EQ(RunStartUp(Line(std::string(20, 't')) + ",silent"), kExitCompleted);
  EXPECT_EQ(db_.Connect()->Query("SELECT tablename FROM tstables")[0][0],
            Variant(std::string(20, 't')));
}

// The warning that a log goes elsewhere echoes the log directory as any input is echoed: one
// line, control characters escaped, cut.
TEST_F(StartUpTest, TheFallbackWarningEchoesTheDirectoryEscapedAndCut) {
  const std::string missing =
      (tmp_.path() / ("no\nsuch\x1b[31m" + std::string(100000, 'd'))).string();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunStartUp("DSN=q, ,tsmdm030," + missing + ",cn=a, o=b"), kExitStartFailed);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_LT(said.size(), 4000u) << said.substr(0, 400);
  EXPECT_EQ(said.find('\x1b'), std::string::npos) << said.substr(0, 400);
  EXPECT_NE(said.find("cannot write "), std::string::npos) << said.substr(0, 400);
  // Every line is one of the worker's own.
  std::size_t begin = 0;
  while (begin < said.size()) {
    EXPECT_EQ(said.compare(begin, 11, "QORDbSync: "), 0) << said.substr(begin, 200);
    std::size_t end = said.find('\n', begin);
    if (end == std::string::npos) break;
    begin = end + 1;
  }
}

// The fallback folder has a predictable name in a folder that every user may write: a link or
// a folder planted there by another user is never written through.
TEST_F(StartUpTest, PlantedLinksAndFoldersAreNotWrittenThrough) {
  const std::filesystem::path victim = tmp_.path() / "victim";
  WriteFile(victim, "precious\n");
  // The name the fallback had before, and the table log's own name.
  std::filesystem::create_symlink(victim, tmp_.path() / "QORDBSynclog.txt");
  std::filesystem::create_symlink(victim, logs() / "tsmdm030.log");
  EXPECT_EQ(RunStartUp("a,b"), kExitStartFailed);
  EXPECT_EQ(RunStartUp("DSN=no_such_dsn, ,tsmdm030," + logs().string() + ",cn=a, o=b,x"),
            kExitCopyFailed);
  EXPECT_EQ(ReadFile(victim), "precious\n");
  std::filesystem::path folder = FallbackLogDirectory().value();
  EXPECT_NE(ReadFile(folder / "QORDBSynclog.txt").find("Invalid Number"), std::string::npos);
  EXPECT_NE(ReadFile(folder / "tsmdm030.log").find("Connection.Open"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A fallback folder that is a link, or that others may write, is not used at all.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(tmp_.path() / "elsewhere");
  std::filesystem::create_symlink(tmp_.path() / "elsewhere", folder);
  EXPECT_FALSE(FallbackLogDirectory());
  EXPECT_EQ(RunStartUp("a,b"), kExitStartFailed);
  EXPECT_TRUE(std::filesystem::is_empty(tmp_.path() / "elsewhere"));
  std::filesystem::remove(folder);
  std::filesystem::create_directory(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::all);
  EXPECT_FALSE(FallbackLogDirectory());
  if (geteuid() == 0) {
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(FallbackLogDirectory()) << "a folder of another user";
  }
}

TEST_F(StartUpTest, PasswordComesFromTheEnvironment) {
  TestDatabase pg(Backend::kPostgres);
  ConnectionString cs = ConnectionString::Parse(pg.connection_string());
  std::string password = *cs.Get("PWD");
  cs.Remove("PWD");
  std::string line = cs.ToString() + ", ,tsmdm030," + logs().string() + ",cn=a, o=b,x";
  unsetenv("QOR_DB_PASSWORD");
  EXPECT_EQ(RunStartUp(line), kExitCopyFailed);
  setenv("QOR_DB_PASSWORD", password.c_str(), 1);
  EXPECT_EQ(RunStartUp(line), kExitCompleted);
  EXPECT_EQ(pg.Connect()->Query("SELECT in_use FROM tstables")[0][0], Variant(0));
  unsetenv("QOR_DB_PASSWORD");
}

}  // namespace
}  // namespace qor::worker

namespace qor::worker {
namespace {

// The program itself, started as the console starts it: the exit status tells the outcome.
TEST(QORDbSyncProgramTest, ExitStatusOfBadStarts) {
  TempDir tmp;
  setenv("TMPDIR", tmp.path().c_str(), 1);
  const std::string program = std::string(QOR_BINARY_DIR) + "/worker/QORDbSync";
  struct Case {
    std::string args;
    int status;
  } cases[] = {
      {"", kExitStartFailed},
      {"'a,b,c'", kExitStartFailed},
      {"'DSN=no_such_dsn;UID=u;PWD=p, ,tsmdm030," + tmp.path().string() + ",cn=a,' ' o=b,x'",
       kExitCopyFailed},
  };
  for (const Case& k : cases) {
    int status = std::system((program + " " + k.args + " 2>/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << k.args;
    EXPECT_EQ(WEXITSTATUS(status), k.status) << k.args;
  }
  EXPECT_TRUE(std::filesystem::exists(FallbackLogDirectory().value() / "QORDBSynclog.txt"));
  // A start-up failure is on standard error too, for whoever started the worker by hand.
  FILE* pipe = popen((program + " a,b 2>&1 >/dev/null").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string error_output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) error_output += buffer;
  pclose(pipe);
  EXPECT_NE(error_output.find("QORDbSync: could not start: Invalid Number of Arguments"),
            std::string::npos)
      << error_output;
  EXPECT_NE(ReadFile(tmp.path() / "tsmdm030.log").find("Connection.Open"), std::string::npos);
}

}  // namespace
}  // namespace qor::worker
