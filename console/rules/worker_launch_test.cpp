/*
 * Tests how login fields become settings and how a worker launch is built. The password must reach
 * the worker only through its environment. The worker program is chosen from $QOR_WORKER, the
 * current directory or the console's folder. The program-search test changes the process's current
 * directory and environment for each case, and restores the directory afterwards.
 */
#include "console/rules/worker_launch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "common/connection_string.h"
#include "testing/test_env.h"

namespace qor::console {
namespace {

using qor::testing::ScopedEnv;

// Every field but the password is padded with blanks, so the tests can check that FromFields trims
// them; the password goes in exactly as given.
LoginFields Fields(const std::string& password) {
  LoginFields f;
  f.dsn = " qor_pg ";
  f.database = " sched ";
  f.userName = " ops ";
  f.password = password;
  f.connection = " ERP1 ";
  f.organization = " Acme ";
  f.logDirectory = " /var/log/qor ";
  return f;
}

TEST(LoginSettingsTest, FieldsAreTrimmedAndTheBusComponentJoined) {
  LoginSettings s = LoginSettings::FromFields(Fields(" pw "));
  EXPECT_EQ(s.dsn, "qor_pg");
  EXPECT_EQ(s.userName, "ops");
  EXPECT_EQ(s.password, "pw");
  EXPECT_EQ(s.database, "sched");
  EXPECT_EQ(s.logDirectory, "/var/log/qor");
  EXPECT_EQ(s.busComponentName, "cn=ERP1, o=Acme");
  EXPECT_EQ(s.connectionString, "DSN=qor_pg;UID=ops;PWD=pw");
  // A database made only of blanks must trim to an empty string.
  LoginFields empty_database = Fields("");
  empty_database.database = "   ";
  EXPECT_EQ(LoginSettings::FromFields(empty_database).database, "");
}

TEST(WorkerLaunchTest, ThePasswordTravelsInTheEnvironmentOnly) {
  // The passwords hold separators, braces and an embedded UID, none of which may split the
  // password or replace UID=ops; the empty one covers a login without a password.
  for (const std::string password : {"pw", "a;b", "{x}", "p}q;UID=root", ""}) {
    LoginSettings s = LoginSettings::FromFields(Fields(password));
    // The console's own connection string holds the password whole, braced when it must be.
    EXPECT_EQ(ConnectionString::Parse(s.connectionString).Get("PWD"), password) << password;
    EXPECT_EQ(ConnectionString::Parse(s.connectionString).Get("UID"), "ops") << password;

    WorkerLaunch launch = BuildWorkerLaunch(s, "tsmdm030", "/opt/qor/QORDbSync");
    EXPECT_EQ(launch.program, "/opt/qor/QORDbSync");
    // The argument carries no PWD for any of these passwords, so nothing of the password appears
    // on the command line.
    EXPECT_EQ(launch.argument, "DSN=qor_pg;UID=ops,sched,tsmdm030,/var/log/qor,cn=ERP1, o=Acme")
        << password;
    ASSERT_EQ(launch.environment.size(), 1u);
    EXPECT_EQ(launch.environment[0].first, kDbPasswordVariable);
    EXPECT_EQ(launch.environment[0].second, password);
    // What the worker makes of it: its connection string with the password from there.
    ScopedEnv variable(kDbPasswordVariable, password);
    // The worker's connection string is the argument up to its first comma; the password is added
    // back from the variable the launch set. value_or("") lets the empty password pass whether PWD
    // comes back absent or empty.
    std::string worker_string = WithPasswordFromEnvironment(
        launch.argument.substr(0, launch.argument.find(',')), kDbPasswordVariable);
    EXPECT_EQ(ConnectionString::Parse(worker_string).Get("PWD").value_or(""), password) << password;
    EXPECT_EQ(ConnectionString::Parse(worker_string).Get("UID"), "ops") << password;
  }
}

// $QOR_WORKER names the worker; else the current directory's QORDbSync, when it is an
// executable file; else the one beside the console.
TEST(WorkerLaunchTest, TheWorkerIsLookedForHereThenBesideTheConsole) {
  struct Case {
    const char* what;
    bool named;
    const char* here;      // what stands in the current directory as QORDbSync: "program", "file"
                           // (not executable), "folder" or nothing
    const char* expected;  // "named", "here" or "beside"
  } cases[] = {
      {"named wins over everything", true, "program", "named"},
      {"the current directory's program", false, "program", "here"},
      {"a file that is no program", false, "file", "beside"},
      {"a folder of that name", false, "folder", "beside"},
      {"nothing here: the installed layout", false, nullptr, "beside"},
  };
  // The test moves the process into each case's directory, so the original is kept to go back to.
  const std::filesystem::path before = std::filesystem::current_path();
  for (const Case& c : cases) {
    // A fresh directory per case keeps anything made for an earlier case from standing there as
    // QORDbSync.
    qor::testing::TempDir dir;
    const std::filesystem::path here = dir.path() / kWorkerProgramName;
    if (c.here != nullptr && std::string(c.here) == "folder") {
      std::filesystem::create_directory(here);
    } else if (c.here != nullptr) {
      // Only the permissions decide whether WorkerProgram takes this file: owner_all makes it
      // executable, while read and write alone do not.
      qor::testing::WriteFile(here, "#!/bin/sh\n");
      std::filesystem::permissions(
          here, std::string(c.here) == "program"
                    ? std::filesystem::perms::owner_all
                    : std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    std::filesystem::current_path(dir.path());
    std::optional<ScopedEnv> named;
    if (c.named) {
      named.emplace(kWorkerVariable, "/srv/other/QORDbSync");
    } else {
      // Unnamed cases emplace the variable with no value, so that WorkerProgram finds no
      // $QOR_WORKER to take.
      named.emplace(kWorkerVariable, std::nullopt);
    }
    const std::string expected = std::string(c.expected) == "named"  ? "/srv/other/QORDbSync"
                                 : std::string(c.expected) == "here" ? here.string()
                                                                     : "/opt/qor/bin/QORDbSync";
    // /opt/qor/bin need not exist, because the fallback beside the console is returned without any
    // check.
    EXPECT_EQ(WorkerProgram("/opt/qor/bin"), expected) << c.what;
    // The directory is restored before the TempDir leaves scope at the end of the iteration, so
    // the folder being removed is not the current one.
    std::filesystem::current_path(before);
  }
}

}  // namespace
}  // namespace qor::console
