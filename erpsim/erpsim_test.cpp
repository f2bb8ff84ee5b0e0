/*
 * Runs the built erpsim binary through the shell and checks what it prints and its exit status.
 * The first tests need no store: bad arguments, help, failures that must leave no files, and
 * writing directory entries. The parameterized tests run once per backend. They create a store and
 * check it through the managers' list calls and SQL counts, then check that equal seeds give equal
 * dumps, that changes and emptying are recorded one per row in the audit trail, and that a failed
 * create rolls back completely.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <set>

#include "common/error.h"
#include "common/text.h"
#include "directory/directory.h"
#include "erpsim/sample_data.h"
#include "testing/store_test_util.h"

namespace qor::erp {
namespace {

using qor::testing::Backend;

// A status of -1 means the command could not be started or did not exit normally.
struct RunResult {
  int status = -1;
  std::string output;
};

// Wraps the text in single quotes and writes each embedded quote as '\'' (close, escaped quote,
// reopen). For example, it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs erpsim with the arguments (each quoted for the shell); stdout and stderr together.
RunResult Erpsim(const std::vector<std::string>& args) {
  // QOR_ERPSIM expands to the binary's path; each argument is appended quoted.
  std::string command = QOR_ERPSIM;
  for (const std::string& a : args) command += " " + ShellQuote(a);
  RunResult result;
  // Redirecting stderr into stdout lets the checks search CLI11's error messages and erpsim's own
  // failure lines.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  int status = pclose(pipe);
  // A process killed by a signal reports -1 rather than an exit code.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Every case must exit nonzero, print the usage and mention the option or value at fault. No case
// may echo either password value, including one in braces that contains a semicolon.
TEST(ErpsimTest, BadArgumentsGiveUsageAndFail) {
  qor::testing::TempDir dir;
  const std::string file = (dir.path() / "dir.ldif").string();
  struct Case {
    std::vector<std::string> args;
    std::string mentions;
  };
  const Case cases[] = {
      {{}, "subcommand"},
      {{"frobnicate"}, "subcommand"},
      {{"create"}, "--connect"},
      {{"create", "--connect", "DSN=x", "--rows", "0"}, "--rows"},
      {{"create", "--connect", "DSN=x", "--rows", "many"}, "--rows"},
      {{"create", "--connect", "DSN=x;UID=u;PWD=hunter2"}, "QOR_ERP_PASSWORD"},
      {{"create", "--connect", "DSN=x", "--today", "2024-13-01"}, "--today"},
      {{"create", "--connect", "DSN=x", "--colour", "red"}, "--colour"},
      {{"change", "--connect", "DSN=x"}, "--count"},
      {{"change", "--connect", "DSN=x", "--count", "5", "--table", "tsmdm999"}, "tsmdm999"},
      {{"change", "--connect", "DSN=x", "--count", "-5"}, "--count"},
      {{"empty", "--connect", "DSN=x"}, "--table"},
      {{"empty", "--connect", "DSN=x", "--table", "tsmdm999"}, "tsmdm999"},
      {{"empty", "--table", "tsmdm030"}, "--connect"},
      {{"directory", "--file", file, "--bus", "nodn", "--company", "1", "--connect", "DSN=x"},
       "nodn"},
      {{"directory", "--file", file, "--bus", "cn=a, o=b", "--company", "-1", "--connect", "DSN=x"},
       "--company"},
      {{"directory", "--file", file, "--bus", "cn=a, o=b", "--company", "12", "--connect",
        "DSN=x;PWD={s;3}"},
       "PWD"},
      {{"directory", "--file", file, "--bus", "cn=a, o=b", "--connect", "DSN=x"}, "--company"},
  };
  for (const Case& c : cases) {
    RunResult r = Erpsim(c.args);
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    EXPECT_NE(r.status, 0) << shown << "\n" << r.output;
    EXPECT_NE(r.output.find("Usage"), std::string::npos) << shown << "\n" << r.output;
    EXPECT_NE(r.output.find(c.mentions), std::string::npos) << shown << "\n" << r.output;
    EXPECT_EQ(r.output.find("hunter2"), std::string::npos) << shown << "\n" << r.output;
    EXPECT_EQ(r.output.find("s;3"), std::string::npos) << shown << "\n" << r.output;
  }
  // None of the directory cases may have written the file.
  EXPECT_FALSE(std::filesystem::exists(file));
}

// Help on the program and on each subcommand exits with 0 and lists every option of that command.
TEST(ErpsimTest, HelpOnEachCommand) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> mentions;
  };
  const Case cases[] = {
      {{"--help"}, {"create", "change", "empty", "directory"}},
      {{"empty", "--help"}, {"--connect", "--table"}},
      {{"create", "--help"}, {"--connect", "--rows", "--seed"}},
      {{"change", "--help"}, {"--connect", "--count", "--seed", "--table"}},
      {{"directory", "--help"}, {"--file", "--bus", "--company", "--connect"}},
  };
  for (const Case& c : cases) {
    RunResult r = Erpsim(c.args);
    EXPECT_EQ(r.status, 0) << r.output;
    for (const std::string& m : c.mentions) {
      EXPECT_NE(r.output.find(m), std::string::npos) << m << " in\n" << r.output;
    }
  }
}

TEST(ErpsimTest, FailuresLeaveNothingBehind) {
  qor::testing::TempDir dir;
  // A store that cannot be reached: the message names it, without the password.
  ScopedEnv password(kErpPasswordVariable, "secret-of-the-store");
  // The DSN does not exist, so the failure comes from connecting and exits with 1 through the
  // error handler, not the parser.
  RunResult r = Erpsim({"create", "--connect", "DSN=qor_no_such_dsn;UID=u"});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("DSN=qor_no_such_dsn"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("secret-of-the-store"), std::string::npos) << r.output;
  // A directory file in a folder that does not exist is not written.
  const auto file = dir.path() / "missing" / "dir.ldif";
  r = Erpsim({"directory", "--file", file.string(), "--bus", "cn=a,o=b", "--company", "1",
              "--connect", "DSN=x"});
  EXPECT_EQ(r.status, 1) << r.output;
  // Not even the missing parent folder is created.
  EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
}

TEST(ErpsimTest, DirectoryWritesTheEntry) {
  qor::testing::TempDir dir;
  const std::string file = (dir.path() / "dir.ldif").string();
  // The second run writes the same DN with company 101 and must replace the first entry.
  for (const char* company : {"100", "101"}) {
    RunResult r = Erpsim({"directory", "--file", file, "--bus", "cn=ERP1, o=Acme", "--company",
                          company, "--connect", "DSN=qor_sqlite;Database=/srv/erp.db"});
    EXPECT_EQ(r.status, 0) << r.output;
  }
  directory::Directory d = directory::Directory::Open(file);
  EXPECT_EQ(d.entries().size(), 1u);
  // The lookup uses a different case and spacing of the DN than the one written, and still finds
  // the entry.
  EXPECT_EQ(directory::LookupCompanyNumber("cn=erp1,o=acme", file), 101);
  EXPECT_EQ(directory::LookupErpConnection("cn=erp1,o=acme", file),
            "DSN=qor_sqlite;Database=/srv/erp.db");
}

// The list calls of the full copies: every row that erpsim writes lies within them.
struct FullList {
  // The table whose manager is created from its catalogue definition.
  const char* table;
  // The manager method that returns an enumeration of the rows.
  const char* method;
  // Arguments of the call. They pair low bounds ("" or 0) with high ones (runs of 'Z', 9999 or
  // large numbers), so every generated key falls inside.
  std::vector<Value> args;
};

std::vector<FullList> FullCopyLists() {
  const std::string z9(9, 'Z');
  return {
      {"tsmdm030", "List", {"", "ZZZ"}},
      {"tscfg220", "List", {"", z9, "", z9, "", z9, "", z9}},
      {"tscfg200", "List", {"", z9, "", std::string(50, 'Z'), 0, 9999}},
      {"tsmdm100", "List", {"", z9}},
      {"tsmdm105", "List", {"", "ZZZZZZZ"}},
      {"tsmdm130", "List", {"", z9}},
      {"tsmdm135", "List", {"", z9, "", z9, "", z9}},
      {"tsmdm140", "List", {"", z9, "", z9, "", z9}},
      {"tsclm020", "List", {"", z9}},
      {"tsclm024", "List", {0.0, 99999.9999}},
      {"tssoc200", "listServiceOrders", {"", z9}},
      {"tssoc210", "List", {"", z9, 0, 9999}},
      {"tssoc205", "List", {"", z9, 0, 9999}},
      {"tsspc200", "List", {"", z9, "", z9, 0, 9999}},
      {"tccom130", "List", {"", std::string(12, 'Z'), 0.0, 99999.999}},
      {"tcccp001", "ListAllAvailable", {"", "ZZZZZZ"}},
  };
}

// Returns the first column of the first row as an integer; the query must yield at least one row.
long long Scalar(localdb::Connection& c, const std::string& sql,
                 std::initializer_list<Variant> parameters = {}) {
  return c.Query(sql, parameters)[0][0].ToInteger();
}

// Every row of every table, in key order, as text.
std::string Dump(localdb::Connection& c) {
  // Rows are ordered by key, so two stores with the same content give the same text whatever order
  // the backend stores them in.
  std::string out;
  for (const TableDef& t : ErpCatalogue()) {
    for (const auto& row :
         c.Query("SELECT " + ColumnList(t) + " FROM " + t.table + " ORDER BY " + KeyList(t))) {
      for (const Variant& v : row) out += DebugString(v) + "|";
      out += "\n";
    }
  }
  return out;
}

// Each test of this suite runs once for every backend that AllBackends returns.
class ErpsimStoreTest : public ::testing::TestWithParam<Backend> {};

TEST_P(ErpsimStoreTest, CreatesConsistentData) {
  TestStore store(GetParam());
  // A fixed seed and day make the date checks below reproducible.
  RunResult r = Erpsim({"create", "--connect", store.connection_string(), "--rows", "400", "--seed",
                        "7", "--today", "2024-03-05"});
  ASSERT_EQ(r.status, 0) << r.output;
  auto c = store.Connect();
  const DateTime today = DateTime::FromCivil(2024, 3, 5);

  // The full copies' lists find every row.
  StoreComponentFactory factory(store.settings());
  // Each manager is initialized with a directory DN and asked for its list. Counting the
  // enumeration's elements must give the table's COUNT(*), and that count must not be zero.
  for (const FullList& l : FullCopyLists()) {
    ObjectPtr manager = factory.Create(FindTable(l.table)->manager_class);
    manager->Call("initialize", {"cn=erp1, o=acme"});
    ObjectPtr e = manager->Call(l.method, std::span<const Value>(l.args)).object();
    long long listed = 0;
    while (e->Call("hasMoreElements").variant().ToBoolean()) {
      e->Call("nextElement");
      ++listed;
    }
    long long rows = Scalar(*c, std::string("SELECT COUNT(*) FROM ") + l.table);
    EXPECT_GT(rows, 0) << l.table;
    EXPECT_EQ(listed, rows) << l.table;
  }

  struct Check {
    const char* what;
    std::string sql;
    // A check passes when the sign of its count matches positive.
    bool positive;  // true: the count must be above 0; false: it must be 0
  };
  const Check checks[] = {
      {"orders of unknown configurations",
       "SELECT COUNT(*) FROM tssoc200 o WHERE NOT EXISTS "
       "(SELECT 1 FROM tscfg220 c WHERE c.ccfg = o.ccfg)",
       false},
      {"orders of unknown engineers",
       "SELECT COUNT(*) FROM tssoc200 o WHERE NOT EXISTS "
       "(SELECT 1 FROM tsmdm140 e WHERE e.emno = o.emno)",
       false},
      {"activities of unknown orders",
       "SELECT COUNT(*) FROM tssoc210 a WHERE NOT EXISTS "
       "(SELECT 1 FROM tssoc200 o WHERE o.orno = a.orno)",
       false},
      {"engineers of unknown orders",
       "SELECT COUNT(*) FROM tssoc205 a WHERE NOT EXISTS "
       "(SELECT 1 FROM tssoc200 o WHERE o.orno = a.orno)",
       false},
      {"service objects of unknown configurations",
       "SELECT COUNT(*) FROM tscfg200 s WHERE NOT EXISTS "
       "(SELECT 1 FROM tscfg220 c WHERE c.ccfg = s.ccfg)",
       false},
      {"employee calendars with periods, but none around today",
       "SELECT COUNT(*) FROM tsmdm140 e WHERE e.ccal <> '' AND NOT EXISTS "
       "(SELECT 1 FROM tcccp030 p WHERE p.ccal = e.ccal AND p.stdt >= ? AND p.stdt < ?) "
       "AND EXISTS (SELECT 1 FROM tcccp030 p WHERE p.ccal = e.ccal)",
       false},
      {"employee calendars without any period",
       "SELECT COUNT(*) FROM tsmdm140 e WHERE e.ccal <> '' AND NOT EXISTS "
       "(SELECT 1 FROM tcccp030 p WHERE p.ccal = e.ccal)",
       true},
      {"calendars no employee uses",
       "SELECT COUNT(*) FROM tcccp030 p WHERE NOT EXISTS "
       "(SELECT 1 FROM tsmdm140 e WHERE e.ccal = p.ccal)",
       true},
      {"periods over several days", "SELECT COUNT(*) FROM tcccp030 WHERE endt > stdt", true},
      {"periods touching another of their day",
       "SELECT COUNT(*) FROM tcccp030 a JOIN tcccp030 b ON a.ccal = b.ccal AND a.stdt = b.stdt "
       "AND a.entm = b.sttm",
       true},
      {"periods overlapping one of another type",
       "SELECT COUNT(*) FROM tcccp030 a JOIN tcccp030 b ON a.ccal = b.ccal AND a.stdt = b.stdt "
       "AND a.ract <> b.ract AND a.sttm < b.entm AND b.sttm < a.entm",
       true},
      {"employees with a calendar", "SELECT COUNT(*) FROM tsmdm140 WHERE ccal <> ''", true},
      {"employees without a calendar",
       "SELECT COUNT(*) FROM tsmdm140 WHERE ccal IS NULL OR ccal = ''", true},
      {"calendar periods before the copies' window", "SELECT COUNT(*) FROM tcccp030 WHERE stdt < ?",
       true},
      {"orders with the empty date", "SELECT COUNT(*) FROM tssoc200 WHERE aftm < ?", true},
      {"orders with a Null", "SELECT COUNT(*) FROM tssoc200 WHERE crit IS NULL", true},
      {"orders without a sold-to partner, and so without its name",
       "SELECT COUNT(*) FROM tssoc200 WHERE ofbp IS NULL AND stna IS NULL", true},
      {"orders whose partner's name is not the partner's",
       "SELECT COUNT(*) FROM tssoc200 WHERE stna <> 'Customer ' || ofbp "
       "OR (ofbp IS NULL) <> (stna IS NULL)",
       false},
      {"yes/no fields that are yes", "SELECT COUNT(*) FROM tssoc200 WHERE appo = 1", true},
      {"yes/no fields that are no", "SELECT COUNT(*) FROM tssoc200 WHERE appo = 2", true},
      {"yes/no fields never set", "SELECT COUNT(*) FROM tssoc210 WHERE appo = 0", true},
      {"solution times with a half in their third decimal",
       "SELECT COUNT(*) FROM tsclm024 WHERE sltt * 1000 - FLOOR(sltt * 100) * 10 = 5", true},
      {"employees with skills",
       "SELECT COUNT(*) FROM tsmdm140 e WHERE EXISTS "
       "(SELECT 1 FROM tsmdm135 s WHERE s.emno = e.emno)",
       true},
      {"orders with activities and engineers",
       "SELECT COUNT(*) FROM tssoc200 o WHERE EXISTS (SELECT 1 FROM tssoc210 a WHERE "
       "a.orno = o.orno) AND EXISTS (SELECT 1 FROM tssoc205 e WHERE e.orno = o.orno)",
       true},
      {"periods that end with the day", "SELECT COUNT(*) FROM tcccp030 WHERE entm = 2400", true},
      {"changes recorded by the fill", std::string("SELECT COUNT(*) FROM ") + kAuditTable, false},
  };
  // Parameters are chosen by the query's text and its number of '?' marks. With today 2024-03-05,
  // two marks get the window 2024-01-05 to 2024-04-04, and one mark gets 2024-01-05 alone. The
  // aftm query instead gets 1900-02-01 as its threshold.
  for (const Check& k : checks) {
    std::vector<Variant> parameters;
    std::size_t marks = std::count(k.sql.begin(), k.sql.end(), '?');
    if (k.sql.find("aftm") != std::string::npos) {
      parameters = {DateTime::FromCivil(1900, 2, 1)};
    } else if (marks == 2) {
      parameters = {today.AddDays(-60), today.AddDays(30)};
    } else if (marks == 1) {
      parameters = {today.AddDays(-60)};
    }
    long long n = c->Query(k.sql, parameters)[0][0].ToInteger();
    // Only whether the count is above zero is compared, not its exact value.
    EXPECT_EQ(n > 0, k.positive) << k.what << ": " << n;
  }
}

// A create that fails half-way leaves the store as it was: tables, rows and trail.
TEST_P(ErpsimStoreTest, CreateIsAllOrNothing) {
  TestStore store(GetParam());
  auto c = store.Connect();
  // This row is written before create runs; the single trail row asserted below records it.
  Insert(*c, "tsmdm100", {{{"cwoc", "OLD"}}});
  // The skills table is a view now: dropping it as a table fails after the tables before it
  // were replaced.
  c->Execute("DROP TABLE tsmdm130");
  c->Execute("CREATE VIEW tsmdm130 AS SELECT cwoc AS skll FROM tsmdm100");
  SampleOptions options;
  options.rows = 100;
  // Calls the library directly rather than the binary, so the thrown Error can be checked.
  EXPECT_THROW(CreateSampleStore(*c, options), Error);
  // After the failure, the old row, the single trail row and the view are all still in place, with
  // nothing from the partial fill.
  EXPECT_EQ(Scalar(*c, "SELECT COUNT(*) FROM tsmdm100 WHERE cwoc = 'OLD'"), 1);
  EXPECT_EQ(Scalar(*c, "SELECT COUNT(*) FROM tsmdm100"), 1);
  EXPECT_EQ(Scalar(*c, std::string("SELECT COUNT(*) FROM ") + kAuditTable), 1);
  EXPECT_EQ(Scalar(*c, "SELECT COUNT(*) FROM tsmdm130"), 1);  // still the view
}

TEST_P(ErpsimStoreTest, SameSeedSameData) {
  TestStore a(GetParam()), b(GetParam()), other(GetParam());
  // a and b share seed 5, other uses seed 6, and all three use the same day. Only the seed can
  // therefore make their dumps differ.
  for (auto [store, seed] : {std::pair{&a, "5"}, std::pair{&b, "5"}, std::pair{&other, "6"}}) {
    RunResult r = Erpsim({"create", "--connect", store->connection_string(), "--rows", "100",
                          "--seed", seed, "--today", "2024-02-29"});
    ASSERT_EQ(r.status, 0) << r.output;
  }
  std::string dump = Dump(*a.Connect());
  EXPECT_EQ(dump, Dump(*b.Connect()));
  EXPECT_NE(dump, Dump(*other.Connect()));
}

TEST_P(ErpsimStoreTest, ChangesAreRecordedInTheTrail) {
  TestStore store(GetParam());
  // No --seed is given, so create uses the default seed 1.
  ASSERT_EQ(Erpsim({"create", "--connect", store.connection_string(), "--rows", "200"}).status, 0);
  struct Case {
    std::vector<std::string> extra;
  };
  // All tables, then the tables keyed by a date and by a double.
  const Case cases[] = {{{}}, {{"--table", "tcccp030"}}, {{"--table", "TSCLM024"}}};
  auto c = store.Connect();
  // With an empty name, counts the whole trail; otherwise only the trail rows whose tbl is the
  // lowercased name.
  auto trail_rows = [&](const std::string& table) {
    if (table.empty()) return Scalar(*c, std::string("SELECT COUNT(*) FROM ") + kAuditTable);
    return Scalar(*c, std::string("SELECT COUNT(*) FROM ") + kAuditTable + " WHERE tbl = ?",
                  {Variant(ToLower(table))});
  };
  for (const Case& k : cases) {
    // extra holds "--table" followed by the name, so index 1 is the name.
    std::string table = k.extra.empty() ? "" : k.extra[1];
    long long before = trail_rows(""), before_table = trail_rows(table);
    std::vector<std::string> args = {
        "change", "--connect", store.connection_string(), "--count", "40", "--seed", "3"};
    args.insert(args.end(), k.extra.begin(), k.extra.end());
    RunResult r = Erpsim(args);
    ASSERT_EQ(r.status, 0) << r.output;
    std::smatch m;
    // Reads the four counts from erpsim's summary line.
    ASSERT_TRUE(std::regex_search(
        r.output, m,
        std::regex(R"((\d+) inserted, (\d+) updated, (\d+) deleted, (\d+) keys changed)")))
        << r.output;
    long long keys_changed = std::stoll(m[4]);
    long long changes = std::stoll(m[1]) + std::stoll(m[2]) + std::stoll(m[3]) + keys_changed;
    // The four counts must add up to --count.
    EXPECT_EQ(changes, 40) << r.output;
    // Key changes happen, except to calendar periods, whose dates follow from their key.
    EXPECT_EQ(keys_changed > 0, table != "tcccp030") << r.output;
    // One trail row per change, a deletion and an insertion per key change, all of the chosen
    // table.
    EXPECT_EQ(trail_rows("") - before, changes + keys_changed) << r.output;
    // When a table is named, its share of the trail grows by the same amount, so no other table's
    // trail changed. For the all-tables case the name is empty and this repeats the total.
    EXPECT_EQ(trail_rows(table) - before_table, changes + keys_changed) << r.output;
  }
}

// An emptied table loses every row, each deletion in the trail; the other tables keep theirs.
TEST_P(ErpsimStoreTest, EmptyDeletesOneTableThroughTheTrail) {
  TestStore store(GetParam());
  ASSERT_EQ(Erpsim({"create", "--connect", store.connection_string(), "--rows", "200"}).status, 0);
  auto c = store.Connect();
  const long long rows = Scalar(*c, "SELECT COUNT(*) FROM tsmdm030");
  const long long others = Scalar(*c, "SELECT COUNT(*) FROM tsmdm100");
  ASSERT_GT(rows, 0);
  // The table is given in upper case; the output names it in lower case.
  RunResult r = Erpsim({"empty", "--connect", store.connection_string(), "--table", "TSMDM030"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("deleted " + std::to_string(rows) + " rows of tsmdm030"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(Scalar(*c, "SELECT COUNT(*) FROM tsmdm030"), 0);
  EXPECT_EQ(Scalar(*c, "SELECT COUNT(*) FROM tsmdm100"), others);
  // Every removed row leaves one deletion ('D') row in the trail.
  EXPECT_EQ(Scalar(*c, std::string("SELECT COUNT(*) FROM ") + kAuditTable +
                           " WHERE tbl = 'tsmdm030' AND act = 'D'"),
            rows);
}

// Test names carry the backend's name.
INSTANTIATE_TEST_SUITE_P(Backends, ErpsimStoreTest,
                         ::testing::ValuesIn(qor::testing::AllBackends()),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

}  // namespace
}  // namespace qor::erp
