/*
 * Checks that Build, Parse, Get, Set, Remove and Redacted agree with each other. Lookups ignore
 * case, and values holding ";", "{" or "}" are braced and read back exactly. Empty and stray
 * pieces parse without disturbing the pairs around them.
 */
#include "common/connection_string.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

TEST(ConnectionStringTest, ParsesBuildsAndRedacts) {
  std::string text = ConnectionString::Build("qor", "sa", "secret");
  EXPECT_EQ(text, "DSN=qor;UID=sa;PWD=secret");
  ConnectionString cs = ConnectionString::Parse(text);
  EXPECT_EQ(cs.Get("dsn"), "qor");
  EXPECT_EQ(cs.Get("Uid"), "sa");
  EXPECT_EQ(cs.Get("PWD"), "secret");
  EXPECT_FALSE(cs.Get("Database").has_value());
  EXPECT_EQ(cs.Redacted(), "DSN=qor;UID=sa;PWD=***");
  cs.Set("pwd", "a;b}");
  cs.Set("Database", "x");
  // Set matched the existing PWD pair, so the order stays the same. The value "a;b}" is braced
  // with its "}" doubled.
  EXPECT_EQ(cs.ToString(), "DSN=qor;UID=sa;PWD={a;b}}};Database=x");
  EXPECT_EQ(ConnectionString::Parse(cs.ToString()).Get("PWD"), "a;b}");
}

TEST(ConnectionStringTest, BuildBracesValuesThatWouldSplit) {
  struct Case {
    const char* password;
    const char* built;
  };
  const Case cases[] = {
      {"a;b", "DSN=qor;UID=sa;PWD={a;b}"},  {"{x}", "DSN=qor;UID=sa;PWD={{x}}}"},
      {"p}q", "DSN=qor;UID=sa;PWD={p}}q}"}, {"a;UID=root", "DSN=qor;UID=sa;PWD={a;UID=root}"},
      {"", "DSN=qor;UID=sa;PWD="},
  };
  for (const Case& c : cases) {
    std::string text = ConnectionString::Build("qor", "sa", c.password);
    EXPECT_EQ(text, c.built) << c.password;
    ConnectionString cs = ConnectionString::Parse(text);
    EXPECT_EQ(cs.Get("PWD"), c.password) << c.password;
    EXPECT_EQ(cs.Get("UID"), "sa") << c.password;
  }
  // Escaping applies to every value, not just the password: a DSN holding ";" and a UID holding
  // "}" survive too.
  EXPECT_EQ(ConnectionString::Parse(ConnectionString::Build("a;b", "x}", "p")).Get("DSN"), "a;b");
}

TEST(ConnectionStringTest, EmptyValuesAndStrayPieces) {
  // ";;" yields an empty piece and "junk" has no "=", so both are skipped. "UID=" and "PWD=" keep
  // empty values rather than vanishing.
  ConnectionString cs = ConnectionString::Parse("DSN=x;UID=;PWD=;;junk;Port=5432");
  EXPECT_EQ(cs.Get("UID"), "");
  EXPECT_EQ(cs.Get("PWD"), "");
  EXPECT_EQ(cs.Get("Port"), "5432");
  EXPECT_FALSE(cs.Has("junk"));
  cs.Remove("PWD");
  EXPECT_FALSE(cs.Has("pwd"));
}

}  // namespace
}  // namespace qor
