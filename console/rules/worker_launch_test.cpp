#include "console/rules/worker_launch.h"

#include <gtest/gtest.h>

#include "common/connection_string.h"
#include "testing/test_env.h"

namespace qor::console {
namespace {

using qor::testing::ScopedEnv;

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
  LoginFields empty_database = Fields("");
  empty_database.database = "   ";
  EXPECT_EQ(LoginSettings::FromFields(empty_database).database, "");
}

TEST(WorkerLaunchTest, ThePasswordTravelsInTheEnvironmentOnly) {
  for (const std::string password : {"pw", "a;b", "{x}", "p}q;UID=root", ""}) {
    LoginSettings s = LoginSettings::FromFields(Fields(password));
    // The console's own connection string holds the password whole, braced when it must be.
    EXPECT_EQ(ConnectionString::Parse(s.connectionString).Get("PWD"), password) << password;
    EXPECT_EQ(ConnectionString::Parse(s.connectionString).Get("UID"), "ops") << password;

    WorkerLaunch launch = BuildWorkerLaunch(s, "tsmdm030", "/opt/qor/QORDbSync");
    EXPECT_EQ(launch.program, "/opt/qor/QORDbSync");
    EXPECT_EQ(launch.argument, "DSN=qor_pg;UID=ops,sched,tsmdm030,/var/log/qor,cn=ERP1, o=Acme")
        << password;
    ASSERT_EQ(launch.environment.size(), 1u);
    EXPECT_EQ(launch.environment[0].first, kDbPasswordVariable);
    EXPECT_EQ(launch.environment[0].second, password);
    // What the worker makes of it: its connection string with the password from there.
    ScopedEnv variable(kDbPasswordVariable, password);
    std::string worker_string = WithPasswordFromEnvironment(
        launch.argument.substr(0, launch.argument.find(',')), kDbPasswordVariable);
    EXPECT_EQ(ConnectionString::Parse(worker_string).Get("PWD").value_or(""), password) << password;
    EXPECT_EQ(ConnectionString::Parse(worker_string).Get("UID"), "ops") << password;
  }
}

TEST(WorkerLaunchTest, TheWorkerStandsBesideTheConsoleUnlessNamed) {
  {
    ScopedEnv none(kWorkerVariable, std::nullopt);
    EXPECT_EQ(WorkerProgram("/opt/qor/bin"), "/opt/qor/bin/QORDbSync");
  }
  ScopedEnv named(kWorkerVariable, "/srv/other/QORDbSync");
  EXPECT_EQ(WorkerProgram("/opt/qor/bin"), "/srv/other/QORDbSync");
}

}  // namespace
}  // namespace qor::console
