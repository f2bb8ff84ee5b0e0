// The Kilnbase program run unattended as a child process, with an ODBC configuration of its
// own; a second helper program connects through the DSN it wrote.
#include <gtest/gtest.h>

#include "common/text.h"
#include "dbcreate/script_tool_process.h"
#include "testing/dbcreate_testing.h"
#include "testing/test_env.h"

namespace qor::dbcreate {
namespace {
namespace fs = std::filesystem;
using qor::testing::ReadFile;
using qor::testing::TestEnv;
using qor::testing::UniqueName;

// Each test gets a fresh temporary directory that holds its own ODBC configuration. Kilnbase and
// the probe both read that configuration, so a DSN that one run writes is the one the probe finds.
class KilnbaseProgramTest : public ::testing::Test {
 protected:
  // The first test relies on odbc.ini not existing after this call.
  void SetUp() override { testing::MakeOdbcConfig(config(), false); }

  fs::path config() const { return dir_.path() / "odbc"; }
  fs::path odbc_ini() const { return config() / "odbc.ini"; }

  // Each variable is set to empty rather than left out, which replaces any value inherited from
  // the test's own environment. A test puts its own value back through Kilnbase's `extra`.
  std::vector<std::pair<std::string, std::string>> Environment() const {
    // No display and no terminal: the messages go to standard error and nobody answers.
    return {{"ODBCSYSINI", config().string()},
            {"ODBCINI", (config() / "user_odbc.ini").string()},
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""},
            {"QT_QPA_PLATFORM", ""},
            {"QOR_SQL_TOOLS", ""},
            {"QOR_DB_PASSWORD", ""}};
  }

  // The child runs in the temporary directory, so a server of "sqlite:data" means dir_/data; the
  // first test expects the file dir_/data/qor.db.
  ChildResult Kilnbase(const std::vector<std::string>& arguments,
                       const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    ChildCommand command;
    command.program = KILNBASE_PROGRAM;
    command.arguments = arguments;
    command.environment = Environment();
    // `extra` comes after the defaults, and the later setting of a variable wins in
    // RunToCompletion. For example, QOR_SQL_TOOLS="" is replaced by a test's tools directory.
    command.environment.insert(command.environment.end(), extra.begin(), extra.end());
    command.working_directory = dir_.path();
    return RunToCompletion(command);
  }

  // The tables found through `connection` by another process, or the failure.
  ChildResult Probe(const std::string& connection) {
    ChildCommand command;
    // The probe gets no working directory, so a DSN with a relative database path would not reach
    // the file. It reports what it finds on standard error, one table per line.
    command.program = QOR_DSN_PROBE;
    command.environment = Environment();
    command.environment.emplace_back("QOR_PROBE_CONNECTION", connection);
    return RunToCompletion(command);
  }
  static std::vector<std::string> Lines(const std::string& text) {
    // The text is trimmed before it is split, so a final newline adds no empty last line.
    return Split(TrimSpace(text), '\n');
  }

  qor::testing::TempDir dir_;
  testing::PostgresDatabases pg_databases_;
};

TEST_F(KilnbaseProgramTest, TheReadmeCommandCreatesTheEmbeddedDatabaseAndItsDsn) {
  fs::create_directories(dir_.path() / "data");
  // The fields of the item are the server, user, password, database, script and DSN; here the user
  // and password are empty.
  std::string line = "sqlite:data,,,qor," + qor::testing::LocalSchemaPath().string() + ",qor_local";
  ASSERT_FALSE(fs::exists(odbc_ini()));

  ChildResult first = Kilnbase({line});
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_EQ(first.error_output,
            "Kilnbase: Database 'qor' created on the Server 'sqlite:data'\n"
            "Kilnbase: Tables inserted into the database 'qor'\n"
            "Kilnbase: 'qor_local' added to the System DSN list\n");
  auto entry = testing::IniSection(odbc_ini(), "qor_local");
  ASSERT_FALSE(entry.empty());
  // Pair 0 of the section is the Driver and pair 1 the Database. Pair 1 is expected to be absolute
  // because the probe runs from elsewhere.
  EXPECT_EQ(entry[1],
            std::make_pair(std::string("Database"), (dir_.path() / "data" / "qor.db").string()));
  ChildResult probe = Probe("DSN=qor_local;UID=;PWD=");
  EXPECT_EQ(probe.exit_code, 0) << probe.error_output;
  EXPECT_EQ(Lines(probe.error_output), testing::ScriptTables());

  // Run again, nobody at a terminal: the question is answered No and the DSN written anew,
  // but no tables were created as the command line asked: the run fails and says how to answer.
  ChildResult again = Kilnbase({line});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(again.error_output,
            "Kilnbase: Database Creation: Database 'qor' already exists on Server 'sqlite:data'\n"
            "Kilnbase: Do you still want to Create Tables in this Database?\n"
            "Kilnbase: no terminal to answer the question; answered No\n"
            "Kilnbase: 'qor_local' added to the System DSN list\n"
            "Kilnbase: no tables were created in the existing database 'qor'; set "
            "QOR_KILNBASE_ANSWER=yes to create them, or =no to leave the database as it is\n");
}

// QOR_KILNBASE_ANSWER answers the question of an unattended run; an answer given is kept to.
TEST_F(KilnbaseProgramTest, AnUnattendedRunAnswersTheQuestionFromTheEnvironment) {
  fs::create_directories(dir_.path() / "data");
  std::string line = "sqlite:data,,,qor," + qor::testing::LocalSchemaPath().string() + ",qor_local";
  // This first run creates the database, so every case below meets the "already exists" question.
  ASSERT_EQ(Kilnbase({line}).exit_code, 0);
  struct Case {
    const char* answer;
    int exit_code;
    const char* expected;  // a line of the output
  } cases[] = {
      {"yes", 0, "Kilnbase: Tables inserted into the database 'qor'"},
      {"No", 0, "Kilnbase: Answered No by QOR_KILNBASE_ANSWER"},
      {"maybe", 1, "Kilnbase: QOR_KILNBASE_ANSWER must be yes or no, not 'maybe'"},
  };
  for (const Case& c : cases) {
    ChildResult run = Kilnbase({line}, {{"QOR_KILNBASE_ANSWER", c.answer}});
    EXPECT_EQ(run.exit_code, c.exit_code) << c.answer << ": " << run.error_output;
    // Other lines surround the expected one, so only its presence is checked.
    EXPECT_NE(run.error_output.find(c.expected), std::string::npos)
        << c.answer << ": " << run.error_output;
  }
}

// A password given on the command line is overwritten in the program's own arguments, so
// that the process list no longer shows it while the program runs.
TEST_F(KilnbaseProgramTest, ThePasswordLeavesTheProcessList) {
  fs::create_directories(dir_.path() / "data");
  // A script tool that notes its parent's command line as the process list shows it.
  fs::path tools = dir_.path() / "tools";
  fs::create_directories(tools);
  fs::path seen = dir_.path() / "seen_cmdline";
  // Kilnbase is the parent of the script tool, so $PPID's cmdline holds Kilnbase's arguments,
  // NUL-separated, turned into spaces. The script then runs the real sqlite3 from PATH, so the
  // creation still succeeds.
  qor::testing::WriteFile(tools / "sqlite3", "#!/bin/sh\ntr '\\0' ' ' < /proc/$PPID/cmdline > " +
                                                 seen.string() + "\nexec sqlite3 \"$@\"\n");
  fs::permissions(tools / "sqlite3", fs::perms::owner_all);
  const std::string password = "Secret-Pass-42";
  // The item is split over three arguments, so the process list joins them with spaces.
  // "Secret-Pass-42" has 14 characters, so the expected text is "sqlite:data,, " followed by 14
  // x's and then ",qor,".
  ChildResult run = Kilnbase({"sqlite:data,,", password + ",qor,",
                              qor::testing::LocalSchemaPath().string() + ",qor_local"},
                             {{"QOR_SQL_TOOLS", tools.string()}});
  EXPECT_EQ(run.exit_code, 0) << run.error_output;
  std::string cmdline = ReadFile(seen);
  EXPECT_EQ(cmdline.find(password), std::string::npos) << cmdline;
  EXPECT_NE(cmdline.find("sqlite:data,, " + std::string(password.size(), 'x') + ",qor,"),
            std::string::npos)
      << cmdline;
}

TEST_F(KilnbaseProgramTest, ThePasswordCanComeFromTheEnvironmentInsteadOfTheCommandLine) {
  struct Case {
    const char* name;
    std::string environment_password;
    int exit_code;
    bool created;
  } cases[] = {
      {"password in QOR_DB_PASSWORD", TestEnv::Get().pg_password, 0, true},
      {"no password anywhere", "", 1, false},
  };
  for (const Case& c : cases) {
    // Unique names keep repeated runs from meeting databases or DSNs left by earlier ones. Each
    // name is added to pg_databases_ before the run, whether or not the run creates it.
    std::string database = UniqueName("KbProg");
    std::string dsn = UniqueName("kbdsn");
    pg_databases_.Add(database);
    ChildResult run =
        Kilnbase({testing::PostgresServerName() + "," + TestEnv::Get().pg_user + ",," + database +
                  "," + qor::testing::LocalSchemaPath().string() + "," + dsn},
                 {{"QOR_DB_PASSWORD", c.environment_password}});
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name << ": " << run.error_output;
    EXPECT_EQ(testing::PostgresDatabaseExists(database), c.created) << c.name;
    if (!c.created) {
      // rfind from position 0 makes this a prefix check.
      EXPECT_EQ(run.error_output.rfind("Kilnbase: Database Creation Failed ", 0), 0u)
          << c.name << ": " << run.error_output;
      continue;
    }
    ChildResult probe = Probe("DSN=" + dsn + ";UID=" + TestEnv::Get().pg_user +
                              ";PWD=" + TestEnv::Get().pg_password);
    EXPECT_EQ(probe.exit_code, 0) << probe.error_output;
    EXPECT_EQ(Lines(probe.error_output), testing::ScriptTables()) << c.name;
    // The probe brings its own credentials because the password never goes into odbc.ini.
    EXPECT_EQ(ReadFile(odbc_ini()).find(TestEnv::Get().pg_password), std::string::npos);
  }
}

TEST_F(KilnbaseProgramTest, TheExitStatusSaysWhetherEverythingSucceeded) {
  // An empty tools directory, so no script tool is found.
  fs::path no_tools = dir_.path() / "no-tools";
  fs::create_directories(no_tools);
  fs::create_directories(dir_.path() / "data");
  std::string script = qor::testing::LocalSchemaPath().string();
  struct Case {
    const char* name;
    std::string line;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string error_output;
  } cases[] = {
      {"no script tool",
       "sqlite:data,,,qor," + script + ",qor_local",
       {{"QOR_SQL_TOOLS", no_tools.string()}},
       "Kilnbase: Database Creation Failed SQL Server Components are not Present on this "
       "computer\n"},
      {"refused name",
       "sqlite:data,,,q;or," + script + ",qor_local",
       {},
       "Kilnbase: Database Creation Failed The database name 'q;or' cannot be used: it contains "
       "';'\n"},
      {"script tool fails",
       "sqlite:data,,,qor2,/nonexistent.sql,qor_local",
       {},
       "Kilnbase: Databse Created, but Table insertion failed Cannot read the file "
       "'/nonexistent.sql': No such file or directory\n"},
  };
  for (const Case& c : cases) {
    ChildResult run = Kilnbase({c.line}, c.environment);
    EXPECT_EQ(run.exit_code, 1) << c.name;
    EXPECT_EQ(run.error_output, c.error_output) << c.name;
  }
  // No case writes a DSN, not even the one where the database was created before the script
  // failed.
  EXPECT_FALSE(fs::exists(odbc_ini()));
}

TEST_F(KilnbaseProgramTest, TheDriverIsTakenFromTheRegisteredDrivers) {
  std::string odbcinst = ReadFile(TestEnv::Get().odbc_dir / "odbcinst.ini");
  // Keeps the text from the [PostgreSQL] section to the end and drops the sections before it. The
  // first case relies on this to leave no driver for an sqlite server.
  std::string postgres_only = odbcinst.substr(odbcinst.find("[PostgreSQL]"));
  struct Case {
    const char* name;
    std::string odbcinst_ini;
    int exit_code;
    std::string dsn_line;  // the DSN's part of the output
    std::string driver;    // the DSN's "Driver", when written
  } cases[] = {
      {"no driver for the server", postgres_only, 1,
       "Kilnbase: System DSN Creation Failed. Couldn't determine the driver for SQL Server\n", ""},
      // The driver manager does not find a bare library name in odbc.ini; the driver's name
      // stands there instead.
      {"bare library name", "[SQLite3]\nDriver=libsqlite3odbc.so\n", 0,
       "Kilnbase: 'qor_local' added to the System DSN list\n", "SQLite3"},
  };
  for (const Case& c : cases) {
    // A new data directory per case makes every run create a new database, so no question is
    // asked.
    qor::testing::TempDir run_dir;
    testing::MakeOdbcConfig(config(), false, c.odbcinst_ini);
    // The previous case's DSN must not be found in this one.
    fs::remove(odbc_ini());
    fs::path data = run_dir.path() / "data";
    fs::create_directories(data);
    ChildResult run = Kilnbase({"sqlite:" + data.string() + ",,,qor," +
                                qor::testing::LocalSchemaPath().string() + ",qor_local"});
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
    std::string summary =
        "Kilnbase: Database 'qor' created on the Server 'sqlite:" + data.string() +
        "'\nKilnbase: Tables inserted into the database 'qor'\n";
    // When no driver is found, the DSN failure is reported before the creation messages; a written
    // DSN is reported after them.
    if (c.driver.empty()) {
      EXPECT_EQ(run.error_output, c.dsn_line + summary) << c.name;
      continue;
    }
    EXPECT_EQ(run.error_output, summary + c.dsn_line) << c.name;
    // The DSN names the driver's section, "SQLite3", and not the library file.
    EXPECT_EQ(testing::IniSection(odbc_ini(), "qor_local")[0],
              std::make_pair(std::string("Driver"), c.driver))
        << c.name;
    ChildResult probe = Probe("DSN=qor_local;UID=;PWD=");
    EXPECT_EQ(probe.exit_code, 0) << c.name << ": " << probe.error_output;
    EXPECT_EQ(Lines(probe.error_output), testing::ScriptTables()) << c.name;
  }
}

TEST_F(KilnbaseProgramTest, WithoutItemsItWantsADisplayForItsWindow) {
  for (std::vector<std::string> arguments :
       {std::vector<std::string>{}, std::vector<std::string>{" ,sa,pw,qor"}}) {
    ChildResult run = Kilnbase(arguments);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.error_output.find("no display to open the window on"), std::string::npos)
        << run.error_output;
  }
}

}  // namespace
}  // namespace qor::dbcreate
