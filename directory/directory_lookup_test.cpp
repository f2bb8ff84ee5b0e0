// The directory lookup on both backends: the LDIF file and the test run's directory server
// (testing/test_env.sh), which hold the same entries (testing/testdata/directory.ldif).
#include "directory/directory_lookup.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "common/error.h"
#include "directory/directory.h"
#include "directory/ldap_directory.h"
#include "testing/test_env.h"

namespace qor::directory {
namespace {

using qor::testing::ScopedEnv;
using qor::testing::TestDataPath;
using qor::testing::TestEnv;

// A loopback port that nobody listens on.
int ClosedPort() {
  // Binding to port 0 lets the system pick a free loopback port, which is read back. Closing the
  // socket leaves nobody listening on it.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// One backend with what the lookup needs from the environment.
struct Backend {
  const char* name;
  std::string location;
  // Nullopt for the LDIF file, which needs no credentials.
  std::optional<std::string> bind_dn;
  std::optional<std::string> password;
};

std::vector<Backend> Backends() {
  const TestEnv& env = TestEnv::Get();
  return {{"LDIF file", TestDataPath("directory.ldif").string(), std::nullopt, std::nullopt},
          {"directory server", env.ldap_uri, env.ldap_bind_dn, env.ldap_password}};
}

// Runs `call` and returns its Error's description, or fails the test when it does not throw.
std::string FailureOf(const std::function<void()>& call, const std::string& what) {
  // Any exception other than Error escapes and fails the test.
  try {
    call();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kComponentError) << what;
    return e.description();
  }
  ADD_FAILURE() << what << " did not fail";
  // An empty description also makes every later "mentions" check fail.
  return "";
}

TEST(DirectoryLookupTest, BothBackendsFindTheSameEntries) {
  for (const Backend& b : Backends()) {
    SCOPED_TRACE(b.name);
    // Each backend gets its own environment, because LookupCompanyNumber without a location reads
    // `$QOR_DIRECTORY` and OpenDirectory reads the bind DN and password from it.
    ScopedEnv location(kDirectoryVariable, b.location);
    ScopedEnv bind_dn(kBindDnVariable, b.bind_dn);
    ScopedEnv password(kBindPasswordVariable, b.password);
    // The DN as an operator types it: blanks and case differ from the stored one.
    EXPECT_EQ(LookupCompanyNumber("cn=erp1, o=acme"), 100);
    EXPECT_EQ(LookupErpConnection("CN=ERP1 , o=Acme"), "DSN=qor_sqlite;Database=/tmp/erp1.db");
    // Attribute returns the stored text unparsed; only LookupCompanyNumber turns it into a number.
    EXPECT_EQ(OpenDirectory()->Attribute("cn=badnumber,o=Acme", "companynumber"), "twelve");
  }
}

TEST(DirectoryLookupTest, WhatIsMissingIsNamedOnBothBackends) {
  struct Case {
    const char* name;
    const char* bus;
    std::vector<std::string> mentions;
  };
  const Case cases[] = {
      {"missing entry", "cn=ERP9, o=Acme", {"no entry", "cn=ERP9, o=Acme"}},
      {"missing attribute", "cn=nocompany, o=Acme", {"cn=nocompany, o=Acme", "companynumber"}},
      {"no number", "cn=badnumber, o=Acme", {"\"twelve\"", "no whole number"}},
  };
  for (const Backend& b : Backends()) {
    // The location is passed explicitly here, so only the credentials come from the environment.
    ScopedEnv bind_dn(kBindDnVariable, b.bind_dn);
    ScopedEnv password(kBindPasswordVariable, b.password);
    for (const Case& c : cases) {
      std::string what = std::string(b.name) + ", " + c.name;
      std::string description = FailureOf([&] { LookupCompanyNumber(c.bus, b.location); }, what);
      for (const std::string& m : c.mentions) {
        EXPECT_NE(description.find(m), std::string::npos) << what << ": " << description;
      }
      // The message names the directory that was asked.
      if (c.mentions[0] != "\"twelve\"") {
        EXPECT_NE(description.find(b.location), std::string::npos) << what << ": " << description;
      }
    }
  }
}

TEST(DirectoryLookupTest, ServerFailuresAreNamed) {
  const TestEnv& env = TestEnv::Get();
  // Nothing listens on this port, so the connection itself fails.
  const std::string down = "ldap://127.0.0.1:" + std::to_string(ClosedPort());
  struct Case {
    const char* name;
    std::string uri;
    std::string bind_dn;
    std::string password;
    const char* dn;
    std::vector<std::string> mentions;
  };
  const Case cases[] = {
      {"server down",
       down,
       env.ldap_bind_dn,
       env.ldap_password,
       "cn=ERP1,o=Acme",
       {down, "cannot be reached"}},
      {"wrong password",
       env.ldap_uri,
       env.ldap_bind_dn,
       "wrong",
       "cn=ERP1,o=Acme",
       {"refused the bind", env.ldap_bind_dn, kBindPasswordVariable}},
      {"anonymous",
       env.ldap_uri,
       "",
       "",
       "cn=ERP1,o=Acme",
       {"did not return the entry", "cn=ERP1,o=Acme"}},
      {"no DN",
       env.ldap_uri,
       env.ldap_bind_dn,
       env.ldap_password,
       "ERP1 at Acme",
       {"ERP1 at Acme", "no valid name"}},
  };
  for (const Case& c : cases) {
    // Built directly, so each case brings its own credentials without touching the environment.
    LdapDirectory directory(c.uri, {c.bind_dn, c.password});
    std::string description =
        FailureOf([&] { directory.Attribute(c.dn, kCompanyNumberAttribute); }, c.name);
    for (const std::string& m : c.mentions) {
      EXPECT_NE(description.find(m), std::string::npos) << c.name << ": " << description;
    }
    // The password never shows in a message.
    if (!c.password.empty()) {
      EXPECT_EQ(description.find(c.password), std::string::npos) << c.name << ": " << description;
    }
  }
}

TEST(DirectoryLookupTest, TheLocationChoosesTheBackend) {
  EXPECT_TRUE(IsDirectoryServerUri("ldap://host"));
  EXPECT_TRUE(IsDirectoryServerUri(" LDAPS://host:636 "));
  EXPECT_FALSE(IsDirectoryServerUri("ldapi:///run/slapd.sock"));
  EXPECT_FALSE(IsDirectoryServerUri("/srv/qor/directory.ldif"));
  EXPECT_FALSE(IsDirectoryServerUri("file:///srv/qor/ldap://x"));
  // A server URI never reads a file, and another scheme is no server.
  std::string description = FailureOf([] { OpenDirectory("gopher://host/x"); }, "other scheme");
  EXPECT_NE(description.find("gopher://host/x"), std::string::npos) << description;
}

}  // namespace
}  // namespace qor::directory
