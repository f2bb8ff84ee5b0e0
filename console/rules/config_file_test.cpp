/*
 * Tests the settings file through its three entry points, using real files in temporary
 * directories. Typed gives values with commas, inner and outer blanks, and a semicolon, so that
 * writing and reading back exercise the quoting. The round trip pre-fills a password to show that
 * reading leaves it alone. The stop cases read crafted texts and compare every field. The problem
 * cases check that the message holds the file name and the expected pieces but no raw control
 * byte. The last test puts a folder where the file belongs to force the write to fail.
 */
#include "console/rules/config_file.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "testing/test_env.h"

namespace qor::console {
namespace {

using qor::testing::ReadFile;
using qor::testing::TempDir;
using qor::testing::WriteFile;

LoginFields Typed() {
  LoginFields f;
  // The blanks around this value come back only because written records are quoted; unquoted
  // records are trimmed on reading.
  f.dsn = " qor_pg ";
  f.database = "sched, east";
  f.userName = "ops,admin";
  f.password = "secret;pw";
  f.connection = "ERP1";
  f.organization = "Acme, Inc.";
  f.logDirectory = "/var/log/qor sync";
  return f;
}

TEST(ConfigFileTest, WritesSixQuotedRecordsWithoutThePassword) {
  TempDir dir;
  const auto file = dir.path() / kConfigFileName;
  WriteConfigFile(file, Typed());
  EXPECT_EQ(ReadFile(file),
            "\"USERNAME\\@ops,admin\"\r\n"
            "\"LOGFILE\\@/var/log/qor sync\"\r\n"
            "\"ORGANIZATION\\@Acme, Inc.\"\r\n"
            "\"CONNECTION\\@ERP1\"\r\n"
            "\"DSN\\@ qor_pg \"\r\n"
            "\"DATABASE\\@sched, east\"\r\n");
}

TEST(ConfigFileTest, ValuesComeBackAsTypedButThePassword) {
  TempDir dir;
  const auto file = dir.path() / kConfigFileName;
  WriteConfigFile(file, Typed());
  LoginFields read;
  read.password = "typed before";
  ReadConfigFile(file, read);
  LoginFields expected = Typed();
  expected.password = "typed before";  // never in the file, never touched
  EXPECT_EQ(read.dsn, expected.dsn);
  EXPECT_EQ(read.database, expected.database);
  EXPECT_EQ(read.userName, expected.userName);
  EXPECT_EQ(read.password, expected.password);
  EXPECT_EQ(read.connection, expected.connection);
  EXPECT_EQ(read.organization, expected.organization);
  EXPECT_EQ(read.logDirectory, expected.logDirectory);
}

TEST(ConfigFileTest, ReadingStopsSilentlyAtTheFirstFailure) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    LoginFields expected;
  };
  // The parameters run dsn, database, user, connection, organization, log, which is not the order
  // of the file.
  auto fields = [](std::string dsn, std::string database, std::string user, std::string connection,
                   std::string organization, std::string log) {
    LoginFields f;
    f.dsn = dsn;
    f.database = database;
    f.userName = user;
    f.connection = connection;
    f.organization = organization;
    f.logDirectory = log;
    return f;
  };
  // The no-file case shows the fields a fresh LoginFields holds: a single blank in dsn and
  // database, and empty text elsewhere. Every case compares against fields built from that start.
  const Case cases[] = {
      {"no file", nullptr, fields(" ", " ", "", "", "", "")},
      {"empty file", "", fields(" ", " ", "", "", "", "")},
      {"a value with \\@ is cut there", "\"USERNAME\\@a\\@b\"\r\n\"DSN\\@x\\@y\\@z\"\r\n",
       fields("x", " ", "a", "", "", "")},
      {"unknown keys are skipped", "\"COLOUR\\@red\"\r\n\"HELLO\"\r\n\"DSN\\@d\"\r\n",
       fields("d", " ", "", "", "", "")},
      {"keys compare exactly", "\"dsn\\@lower\"\r\n\"DATABASE\\@db\"\r\n",
       fields(" ", "db", "", "", "", "")},
      {"an empty record stops", "\"USERNAME\\@u\"\r\n\r\n\"DSN\\@d\"\r\n",
       fields(" ", " ", "u", "", "", "")},
      {"an empty quoted record stops", "\"USERNAME\\@u\"\r\n\"\"\r\n\"DSN\\@d\"\r\n",
       fields(" ", " ", "u", "", "", "")},
      {"a known key without \\@ stops", "\"USERNAME\\@u\"\r\n\"DSN\"\r\n\"DATABASE\\@db\"\r\n",
       fields(" ", " ", "u", "", "", "")},
      {"an empty value is a value", "\"DSN\\@\"\r\n", fields("", " ", "", "", "", "")},
      {"unquoted records end at commas", "USERNAME\\@u ,  LOGFILE\\@/tmp\nDSN\\@d\n",
       fields("d", " ", "u", "", "", "/tmp")},
      {"after a closing quote the rest of the record goes", "\"CONNECTION\\@c\"junk,\"DSN\\@d\"",
       fields("d", " ", "", "c", "", "")},
      {"an unclosed quote runs to the end", "\"ORGANIZATION\\@o\r\nDSN\\@d",
       fields(" ", " ", "", "", "o\r\nDSN", "")},
  };
  // A fresh directory per case keeps one case's file out of the next case.
  for (const Case& c : cases) {
    TempDir dir;
    const auto file = dir.path() / kConfigFileName;
    if (c.text != nullptr) WriteFile(file, c.text);
    LoginFields read;
    ReadConfigFile(file, read);
    EXPECT_EQ(read.dsn, c.expected.dsn) << c.name;
    EXPECT_EQ(read.database, c.expected.database) << c.name;
    EXPECT_EQ(read.userName, c.expected.userName) << c.name;
    EXPECT_EQ(read.connection, c.expected.connection) << c.name;
    EXPECT_EQ(read.organization, c.expected.organization) << c.name;
    EXPECT_EQ(read.logDirectory, c.expected.logDirectory) << c.name;
    // Every case also checks that the password stays empty, since reading never sets it.
    EXPECT_EQ(read.password, "") << c.name;
  }
}

// What a headless login is told of a file that cannot give it every field: the file, the line
// and the record.
TEST(ConfigFileTest, AProblemNamesTheFileTheLineAndTheRecord) {
  // USERNAME and DATABASE have empty values here. An empty value still counts as a record present,
  // so this text has no problem.
  const std::string six =
      "\"USERNAME\\@\"\r\n\"LOGFILE\\@/l\"\r\n\"ORGANIZATION\\@Acme\"\r\n"
      "\"CONNECTION\\@ERP1\"\r\n\"DSN\\@q\"\r\n\"DATABASE\\@\"\r\n";
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> said;  // pieces of the problem; empty: no problem
  } cases[] = {
      {"all six", six, {}},
      {"written by a login", "", {}},  // replaced below by WriteConfigFile's output
      {"empty", "", {"is empty", "none of its six records"}},
      {"blank lines only", "\r\n  \r\n", {"is empty"}},
      {"a missing record",
       "\"USERNAME\\@\"\r\n\"LOGFILE\\@/l\"\r\n",
       {"has no ORGANIZATION record"}},
      {"a mistyped key",
       "\"USERNAME\\@\"\r\n\"LOGFILE\\@/l\"\r\n\"ORGANIZATION\\@A\"\r\n"
       "\"CONNECTION\\@E\"\r\n\"DNS\\@q\"\r\n\"DATABASE\\@\"\r\n",
       {"has no DSN record", "line 5 holds \"DNS\\@q\", which is no record of it"}},
      {"a key without its value",
       "\"USERNAME\\@\"\r\n\"LOGFILE\"\r\n",
       {"line 2 of", "holds \"\"LOGFILE\"\", which is no record KEY\\@value"}},
      {"an empty line between records",
       "\"USERNAME\\@\"\r\n\r\n\"LOGFILE\\@/l\"\r\n",
       {"line 2 of", "holds no record", "the records after it are not read"}},
      {"garbage", "\x01\x02garbled", {"has no USERNAME record", "line 1 holds"}},
  };
  // Cases are taken by reference because the "written by a login" case ignores its text and writes
  // the file through WriteConfigFile instead.
  for (Case& c : cases) {
    TempDir dir;
    const auto file = dir.path() / kConfigFileName;
    if (std::string(c.what) == "written by a login") {
      WriteConfigFile(file, Typed());
    } else {
      WriteFile(file, c.text);
    }
    std::optional<std::string> problem = ConfigFileProblem(file);
    if (c.said.empty()) {
      EXPECT_EQ(problem, std::nullopt) << c.what;
      continue;
    }
    ASSERT_TRUE(problem.has_value()) << c.what;
    EXPECT_NE(problem->find(file.string()), std::string::npos) << c.what << ": " << *problem;
    for (const std::string& piece : c.said) {
      EXPECT_NE(problem->find(piece), std::string::npos) << c.what << ": " << *problem;
    }
    // The garbage case is one unquoted record with no separator, so it is skipped as unknown. The
    // message must show it without the raw \x01 byte.
    EXPECT_EQ(problem->find('\x01'), std::string::npos) << c.what << ": echoed raw";
  }
}

TEST(ConfigFileTest, AFileThatCannotBeWrittenIsNamed) {
  TempDir dir;
  // A folder in the file's place cannot be replaced by a file.
  const auto file = dir.path() / kConfigFileName;
  // Creating a child inside makes the path a non-empty folder, which a file cannot replace.
  std::filesystem::create_directories(file / "inside");
  try {
    WriteConfigFile(file, Typed());
    ADD_FAILURE() << "writing over a folder did not fail";
  } catch (const Error& e) {
    EXPECT_NE(e.description().find(file.string()), std::string::npos) << e.description();
  }
  // The folder is as it was, and no temporary file stays behind.
  EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename(), kConfigFileName);
    ++entries;
  }
  // Exactly one entry, the folder itself, may remain. A temporary file left behind by the failed
  // write would make a second entry.
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace qor::console
