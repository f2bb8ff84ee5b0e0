// Table loads and changed rows on both databases, through the native paths and through ODBC:
// every value reads back through ODBC as the ODBC path stores it, and nothing is half done.
#include "localdb/table_load.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "common/error.h"
#include "localdb/table_changes.h"
#include "testing/held_lock.h"
#include "testing/test_env.h"

namespace qor::localdb {
namespace {

using qor::testing::Backend;
using qor::testing::TestDatabase;
using Row = std::vector<Variant>;

constexpr const char* kCreate =
    "CREATE TABLE loadcheck (k varchar(10) NOT NULL PRIMARY KEY, t varchar(40), n integer, "
    "s smallint, d double precision, m numeric(12,2), ts timestamp)";
const std::vector<std::string> kColumns = {"k", "t", "n", "s", "d", "m", "ts"};

// Rows with every kind of value a copy writes, values of another kind than their column's
// among them; key "r<i>".
Row TestRow(int i) {
  static const Variant texts[] = {"plain",     "",          "O'Brien", "Größe é", "back\\slash",
                                  "tab\there", "line\nend", "cr\rx",   Variant(), "x"};
  static const Variant wholes[] = {0, -5, 2000000000, Variant("7"), 5.0, Variant(), 12};
  static const Variant reals[] = {0.1 + 0.2, 1.38, 1e20, 2.0, 3, Variant(), -0.5};
  static const Variant decimals[] = {1.38, 2.0, 7, Variant(), 12345.67, 0.5};
  static const Variant stamps[] = {
      DateTime::FromCivil(2026, 1, 2, 3, 4, 5), DateTime::FromCivil(1900, 1, 1),
      DateTime::FromCivil(2038, 2, 28, 23, 59, 59), Variant(), Variant("2026-05-06 07:08:09")};
  return {"r" + std::to_string(i),
          texts[i % 10],
          wholes[i % 7],
          i % 4 == 0 ? Variant() : Variant(i % 3),
          reals[i % 7],
          decimals[i % 6],
          stamps[i % 5]};
}

const char* PathName(AccessPath path) { return path == AccessPath::kNative ? "native" : "ODBC"; }

}  // namespace

// Names the path in test names and failure messages.
void PrintTo(AccessPath path, std::ostream* os) { *os << PathName(path); }

namespace {

class TableLoadTest : public ::testing::TestWithParam<std::tuple<Backend, AccessPath>> {
 protected:
  TableLoadTest() : db_(backend()), c_(db_.Connect()) {
    c_->Execute(kCreate);
    c_->Execute("CREATE INDEX loadcheck_n ON loadcheck (n)");
    c_->Execute("INSERT INTO tstables (tablename, lutm) VALUES ('loadcheck', ?)", {old_stamp_});
    for (int i : {1, 2, 9999}) {
      c_->Execute("INSERT INTO loadcheck (k, t) VALUES (?, 'old')", {"r" + std::to_string(i)});
    }
  }
  Backend backend() const { return std::get<0>(GetParam()); }
  AccessPath path() const { return std::get<1>(GetParam()); }

  std::vector<Row> Rows(Connection& c, const std::string& table = "loadcheck") {
    return c.Query("SELECT k, t, n, s, d, m, ts FROM " + table + " ORDER BY k");
  }
  // How SQLite stores each value (its storage class and bytes); empty on PostgreSQL.
  std::vector<Row> Stored(const std::string& table) {
    if (backend() != Backend::kSqlite) return {};
    return c_->Query(
        "SELECT quote(k), quote(t), quote(n), quote(s), quote(d), quote(m), "
        "quote(ts) FROM " +
        table + " ORDER BY k");
  }
  Variant Lutm() {
    return c_->Query("SELECT lutm FROM tstables WHERE tablename = 'loadcheck'")[0][0];
  }
  static std::function<void(Executor&)> Stamp(const DateTime& value) {
    return [value](Executor& e) {
      e.Execute("UPDATE tstables SET lutm = ? WHERE tablename = ?", {value, "loadcheck"});
    };
  }

  TestDatabase db_;
  std::unique_ptr<Connection> c_;
  DateTime old_stamp_ = DateTime::FromCivil(2001, 2, 3, 4, 5, 6);
  DateTime new_stamp_ = DateTime::FromCivil(2026, 7, 8, 9, 10, 11);
};

TEST_P(TableLoadTest, ReplacesTheRowsAndStoresEveryValueAsTheOdbcPathDoes) {
  // The same rows through ODBC into a table of the same definition, to compare with.
  c_->Execute(std::string(kCreate).replace(13, 9, "loadodbc"));
  const int count = 5003;  // several of the PostgreSQL load's chunks
  {
    auto reference = BeginTableLoad(*c_, "loadodbc", kColumns, AccessPath::kOdbc);
    for (int i = 0; i < count; ++i) reference->Add(TestRow(i));
    long long replaced = -2;
    reference->Commit([&](Executor&) { replaced = reference->rows_replaced(); });
    EXPECT_EQ(replaced, 0) << "an empty table";
  }
  // The rows that a load replaces are counted as it deletes them, by the time its last step
  // runs (the shrink guard decides there).
  const long long old_count = static_cast<long long>(Rows(*c_).size());
  ASSERT_EQ(old_count, 3);
  auto load = BeginTableLoad(*c_, "LoadCheck", kColumns, path());
  EXPECT_STREQ(load->path_name(), path() == AccessPath::kOdbc     ? "ODBC"
                                  : backend() == Backend::kSqlite ? "sqlite3"
                                                                  : "libpq");
  for (int i = 0; i < count; ++i) load->Add(TestRow(i));
  EXPECT_EQ(load->rows_added(), count);
  long long replaced = -2;
  load->Commit([&](Executor& e) {
    replaced = load->rows_replaced();
    Stamp(new_stamp_)(e);
  });
  EXPECT_EQ(replaced, old_count);

  EXPECT_EQ(Lutm(), Variant(new_stamp_));
  std::vector<Row> rows = Rows(*c_);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(count)) << "the old rows are gone";
  EXPECT_EQ(qor::testing::DescribeRows(rows), qor::testing::DescribeRows(Rows(*c_, "loadodbc")));
  EXPECT_EQ(qor::testing::DescribeRows(Stored("loadcheck")),
            qor::testing::DescribeRows(Stored("loadodbc")));
  // Spot checks of what both paths must give.
  Row r6 = c_->Query("SELECT t, d, ts FROM loadcheck WHERE k = 'r6'")[0];
  EXPECT_EQ(r6[0], Variant("line\nend"));
  EXPECT_EQ(r6[1], Variant(-0.5));
  EXPECT_EQ(r6[2], Variant(DateTime::FromCivil(1900, 1, 1)));
  Row r3 = c_->Query("SELECT t, n, ts FROM loadcheck WHERE k = 'r3'")[0];
  EXPECT_EQ(r3[0], Variant("Größe é"));
  EXPECT_EQ(r3[1], Variant(7)) << "text for a whole-number column";
  EXPECT_TRUE(r3[2].IsNull());
}

TEST_P(TableLoadTest, AnUnfinishedLoadLeavesTheOldRowsAndStamp) {
  const std::vector<Row> old_rows = Rows(*c_);
  struct Case {
    const char* name;
    std::function<void(TableLoad&)> run;
  } cases[] = {
      {"abandoned after its rows", [](TableLoad& l) { l.Add(TestRow(1)); }},
      {"a text longer than its column",
       [](TableLoad& l) {
         l.Add(TestRow(1));
         Row too_long = TestRow(2);
         too_long[1] = std::string(41, 'x');
         try {
           l.Add(too_long);
           ADD_FAILURE() << "a text of 41 characters went into varchar(40)";
         } catch (const Error& e) {
           EXPECT_EQ(e.sqlstate(), "22001");
         }
       }},
      {"a value the column cannot take",
       [](TableLoad& l) {
         Row bad = TestRow(1);
         bad[2] = "many";
         // Refused when added, or when the database meets it.
         EXPECT_THROW(
             {
               l.Add(bad);
               l.Commit(nullptr);
             },
             Error);
       }},
      {"a finish that fails",
       [this](TableLoad& l) {
         l.Add(TestRow(1));
         EXPECT_THROW(l.Commit([this](Executor& e) {
           Stamp(new_stamp_)(e);
           e.Execute("UPDATE no_such_table SET x = 1", {});
         }),
                      Error);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    {
      auto load = BeginTableLoad(*c_, "loadcheck", kColumns, path());
      k.run(*load);
      // While a load is open, another session reads the old rows.
      if (path() == AccessPath::kNative) {
        EXPECT_EQ(qor::testing::DescribeRows(Rows(*db_.Connect())),
                  qor::testing::DescribeRows(old_rows));
      }
    }
    EXPECT_EQ(qor::testing::DescribeRows(Rows(*c_)), qor::testing::DescribeRows(old_rows));
    EXPECT_EQ(Lutm(), Variant(old_stamp_));
  }
  // And the next load completes.
  auto load = BeginTableLoad(*c_, "loadcheck", kColumns, path());
  load->Add(TestRow(5));
  load->Commit(nullptr);
  EXPECT_EQ(Rows(*c_).size(), 1u);
}

// A load that replaces only the rows whose column holds one of some values keeps every other
// row, Nulls in that column included; without values it replaces none.
TEST_P(TableLoadTest, ReplacesOnlyTheRowsItNames) {
  c_->Execute("UPDATE loadcheck SET n = 7 WHERE k = 'r2'");
  c_->Execute("UPDATE loadcheck SET n = 8 WHERE k = 'r9999'");
  struct Case {
    const char* what;
    ReplacedRows replaced;
    std::vector<int> added;
    std::vector<std::string> keys;  // the table's keys afterwards, in order
  };
  const Case cases[] = {
      {"one value of two", {"n", {7, 99}}, {50, 51}, {"r1", "r50", "r51", "r9999"}},
      {"no value", {"N", {}}, {60}, {"r1", "r50", "r51", "r60", "r9999"}},
      {"every value there is", {"n", {0, 8, 2000000000}}, {}, {"r1", "r50", "r51", "r60"}},
  };
  for (const Case& c : cases) {
    auto load = BeginTableLoad(*c_, "loadcheck", kColumns, path(), c.replaced);
    for (int i : c.added) {
      Row row = TestRow(i);
      row[2] = Variant();  // no n: the next cases keep these rows
      load->Add(row);
    }
    load->Commit(nullptr);
    std::vector<std::string> keys;
    for (const Row& row : Rows(*c_)) keys.push_back(row[0].ToText());
    EXPECT_EQ(keys, c.keys) << c.what;
  }
  EXPECT_THROW(BeginTableLoad(*c_, "loadcheck", kColumns, path(), ReplacedRows{"nothing", {1}}),
               Error);
}

// A load or a set of changes that meets another program's lock waits QOR_LOCK_WAIT, then fails
// with an error that says it was a lock and names the database; the old rows and stamp stay.
TEST_P(TableLoadTest, ALockIsReportedAsALockNamingTheDatabaseAndLosesNothing) {
  qor::testing::ScopedEnv wait(kLockWaitVariable, "1");
  c_ = db_.Connect();  // the wait is read when a connection opens
  // As the worker leaves it, so that readers pass a writer's lock (as they pass the one held
  // below on PostgreSQL) and each path meets the lock where it first writes.
  if (backend() == Backend::kSqlite) c_->Query("PRAGMA journal_mode = WAL");
  const std::vector<Row> old_rows = Rows(*c_);
  const std::string database = backend() == Backend::kSqlite ? db_.file().string() : db_.name();
  struct Case {
    const char* what;
    std::function<void()> run;
  } cases[] = {
      {"load",
       [&] {
         auto load = BeginTableLoad(*c_, "loadcheck", kColumns, path());
         for (int i = 0; i < 50; ++i) load->Add(TestRow(i));
         load->Commit(Stamp(new_stamp_));
       }},
      {"changes",
       [&] {
         auto changes = BeginTableChanges(*c_, "loadcheck", {"k"}, {"k"}, path());
         changes->Delete(std::vector<Variant>{"r1"});
         changes->Insert(TestRow(3));
         changes->Commit(Stamp(new_stamp_));
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    {
      qor::testing::HeldLock lock(db_.Connect(), "loadcheck", qor::testing::HeldLock::kWriting);
      try {
        k.run();
        ADD_FAILURE() << "no error under another program's lock";
      } catch (const Error& e) {
        EXPECT_TRUE(IsLockError(e)) << e.description();
        EXPECT_NE(e.description().find("is locked: another process holds it"), std::string::npos)
            << e.description();
        EXPECT_NE(e.description().find(database), std::string::npos) << e.description();
      }
    }
    EXPECT_EQ(qor::testing::DescribeRows(Rows(*c_)), qor::testing::DescribeRows(old_rows));
    EXPECT_EQ(Lutm(), Variant(old_stamp_));
  }
}

// A native load writes the database only in its last step (the ODBC path holds its
// transaction from the first row): another session can claim a table
// in tstables and read the old rows while the rows are still coming.
using NativeTableLoadTest = TableLoadTest;

TEST_P(NativeTableLoadTest, LeavesTheDatabaseToOthersUntilItsLastStep) {
  auto other = std::make_unique<Connection>();
  // Short lock waits, so that a lock held would fail the test rather than stall it.
  other->Open(db_.connection_string() + (backend() == Backend::kSqlite ? ";Timeout=2000" : ""));
  if (backend() == Backend::kPostgres) other->Execute("SET lock_timeout = '2s'");
  auto load = BeginTableLoad(*c_, "loadcheck", kColumns, path());
  for (int i = 0; i < 3000; ++i) load->Add(TestRow(i));
  EXPECT_EQ(other->Execute("UPDATE tstables SET in_use = 1 WHERE tablename = 'loadcheck'"), 1);
  EXPECT_EQ(other->Query("SELECT COUNT(*) FROM loadcheck")[0][0], Variant(3));
  load->Commit(nullptr);
  EXPECT_EQ(other->Query("SELECT COUNT(*) FROM loadcheck")[0][0], Variant(3000));
}

// Native changed rows, likewise: while they are found and written, another session claims a
// table in tstables and reads the old rows; they reach the table when they commit.
TEST_P(NativeTableLoadTest, ChangesLeaveTheDatabaseToOthersUntilTheirCommit) {
  auto other = std::make_unique<Connection>();
  other->Open(db_.connection_string() + (backend() == Backend::kSqlite ? ";Timeout=2000" : ""));
  if (backend() == Backend::kPostgres) other->Execute("SET lock_timeout = '2s'");
  if (backend() == Backend::kSqlite) c_->Query("PRAGMA journal_mode = WAL");
  auto changes = BeginTableChanges(*c_, "loadcheck", {"k"}, {"k"}, path());
  changes->Delete(std::vector<Variant>{"r9999"});
  for (int i = 0; i < 300; ++i) {
    Row row = TestRow(i);
    if (std::optional<Row> stored = changes->Find(std::vector<Variant>{row[0]})) {
      changes->Update(*stored, row);
    } else {
      changes->Insert(row);
    }
  }
  EXPECT_EQ(other->Execute("UPDATE tstables SET in_use = 1 WHERE tablename = 'loadcheck'"), 1);
  EXPECT_EQ(other->Query("SELECT COUNT(*) FROM loadcheck")[0][0], Variant(3));
  changes->Commit(Stamp(new_stamp_));
  EXPECT_EQ(other->Query("SELECT COUNT(*) FROM loadcheck")[0][0], Variant(300));
  EXPECT_EQ(Lutm(), Variant(new_stamp_));
}

TEST_P(TableLoadTest, ChangedRowsAreFoundWrittenAndDeletedAsTheOdbcPathDoes) {
  c_->Execute(std::string(kCreate).replace(13, 9, "loadodbc"));
  c_->Execute("INSERT INTO loadodbc SELECT * FROM loadcheck");
  // The same changes through ODBC and through the path under test.
  // Returns how Find gives a row written in the same set of changes.
  auto apply = [&](const std::string& table, AccessPath path, bool commit) {
    auto changes = BeginTableChanges(*c_, table, {"K"}, {"k"}, path);
    EXPECT_EQ(changes->columns().size(), 7u);
    EXPECT_EQ(changes->Delete(std::vector<Variant>{"r9999"}), 1);
    EXPECT_EQ(changes->Delete(std::vector<Variant>{"none"}), 0);
    for (int i = 0; i < 40; ++i) {
      Row row = TestRow(i);
      std::optional<Row> stored = changes->Find(std::vector<Variant>{row[0]});
      if (stored) {
        changes->Update(*stored, row);
      } else {
        changes->Insert(row);
      }
    }
    std::string found;
    for (const char* key : {"r3", "r6", "r7", "r8"}) {
      std::optional<Row> row = changes->Find(std::vector<Variant>{key});
      EXPECT_TRUE(row.has_value()) << key;
      if (row) found += qor::testing::DescribeRows({*row});
    }
    if (commit) changes->Commit(Stamp(new_stamp_));
    return found;
  };
  std::string reference = apply("loadodbc", AccessPath::kOdbc, true);
  const std::vector<Row> before = Rows(*c_);
  apply("loadcheck", path(), false);  // not committed: rolled back
  EXPECT_EQ(qor::testing::DescribeRows(Rows(*c_)), qor::testing::DescribeRows(before));
  EXPECT_EQ(Lutm(), Variant(new_stamp_)) << "the reference's stamp";
  c_->Execute("UPDATE tstables SET lutm = ? WHERE tablename = 'loadcheck'", {old_stamp_});
  EXPECT_EQ(apply("loadcheck", path(), true), reference);
  EXPECT_EQ(Lutm(), Variant(new_stamp_));
  EXPECT_EQ(qor::testing::DescribeRows(Rows(*c_)),
            qor::testing::DescribeRows(Rows(*c_, "loadodbc")));
  EXPECT_EQ(qor::testing::DescribeRows(Stored("loadcheck")),
            qor::testing::DescribeRows(Stored("loadodbc")));
  EXPECT_EQ(Rows(*c_).size(), 40u);  // r1, r2 updated, r9999 gone, 38 new

  // A row that is gone when it is written back is an error, not a silent loss.
  auto changes = BeginTableChanges(*c_, "loadcheck", {"k"}, {"k"}, path());
  std::optional<Row> stored = changes->Find(std::vector<Variant>{"r1"});
  ASSERT_TRUE(stored.has_value());
  changes->Delete(std::vector<Variant>{"r1"});
  EXPECT_THROW(changes->Update(*stored, TestRow(1)), Error);
}

// Changes that meet their own earlier changes (a row deleted and added again, added and
// deleted, written twice) and keys that a stored row holds: Find, Delete and the rows left are
// those of the ODBC path, and a key taken twice is refused as the table refuses it.
TEST_P(TableLoadTest, ChangesMeetingEachOtherEndAsOnTheOdbcPath) {
  c_->Execute(std::string(kCreate).replace(13, 9, "loadodbc"));
  c_->Execute("INSERT INTO loadodbc SELECT * FROM loadcheck");
  auto with_key = [](int i, const char* key) {
    Row row = TestRow(i);
    row[0] = key;
    return row;
  };
  // What each step gave, as text.
  auto apply = [&](const std::string& table, AccessPath path) {
    auto changes = BeginTableChanges(*c_, table, {"k"}, {"k"}, path);
    std::string said;
    auto find = [&](const char* key) {
      std::optional<Row> row = changes->Find(std::vector<Variant>{key});
      said += std::string(key) + ": " + (row ? qor::testing::DescribeRows({*row}) : "none") + "\n";
      return row;
    };
    auto remove = [&](const char* key) {
      said += "deleted " + std::to_string(changes->Delete(std::vector<Variant>{key})) + "\n";
    };
    remove("r1");
    find("r1");
    changes->Insert(with_key(11, "r1"));
    std::optional<Row> r1 = find("r1");
    changes->Update(*r1, with_key(12, "r1"));
    find("r1");
    changes->Insert(with_key(50, "r50"));
    changes->Update(*find("r50"), with_key(51, "r50"));
    remove("r50");
    find("r50");
    changes->Insert(with_key(52, "r50"));
    changes->Update(*find("r2"), with_key(2, "r2"));
    changes->Update(*find("r2"), with_key(3, "r2"));
    remove("r9999");
    remove("r9999");
    find("r2");
    changes->Commit(Stamp(new_stamp_));
    return said;
  };
  std::string reference = apply("loadodbc", AccessPath::kOdbc);
  EXPECT_EQ(apply("loadcheck", path()), reference);
  EXPECT_EQ(qor::testing::DescribeRows(Rows(*c_)),
            qor::testing::DescribeRows(Rows(*c_, "loadodbc")));
  EXPECT_EQ(qor::testing::DescribeRows(Stored("loadcheck")),
            qor::testing::DescribeRows(Stored("loadodbc")));

  // A key that a stored row holds, taken by a new row or by a row written with another key.
  const std::vector<Row> before = Rows(*c_);
  struct Case {
    const char* what;
    std::function<void(TableChanges&)> step;
  } cases[] = {
      {"a new row", [&](TableChanges& c) { c.Insert(with_key(60, "r2")); }},
      {"a row given the key",
       [&](TableChanges& c) {
         std::optional<Row> stored = c.Find(std::vector<Variant>{"r50"});
         ASSERT_TRUE(stored.has_value());
         c.Update(*stored, with_key(61, "r2"));
       }},
  };
  for (const Case& k : cases) {
    auto changes = BeginTableChanges(*c_, "loadcheck", {"k"}, {"k"}, path());
    EXPECT_THROW(k.step(*changes), Error) << k.what;
  }
  EXPECT_EQ(qor::testing::DescribeRows(Rows(*c_)), qor::testing::DescribeRows(before));
}

INSTANTIATE_TEST_SUITE_P(Paths, TableLoadTest,
                         ::testing::Combine(::testing::ValuesIn(qor::testing::AllBackends()),
                                            ::testing::Values(AccessPath::kNative,
                                                              AccessPath::kOdbc)),
                         [](const auto& info) {
                           return std::string(qor::testing::BackendName(std::get<0>(info.param))) +
                                  "_" + PathName(std::get<1>(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Paths, NativeTableLoadTest,
                         ::testing::Combine(::testing::ValuesIn(qor::testing::AllBackends()),
                                            ::testing::Values(AccessPath::kNative)),
                         [](const auto& info) {
                           return std::string(qor::testing::BackendName(std::get<0>(info.param)));
                         });

TEST(AccessPathTest, TheVariableChoosesThePath) {
  struct Case {
    std::optional<std::string> value;
    std::optional<AccessPath> path;  // nothing: refused
  } cases[] = {
      {std::nullopt, AccessPath::kNative}, {"", AccessPath::kNative},
      {"native", AccessPath::kNative},     {" ODBC ", AccessPath::kOdbc},
      {"odbc", AccessPath::kOdbc},         {"fast", std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value.value_or("(unset)"));
    qor::testing::ScopedEnv env(kAccessPathVariable, k.value);
    if (k.path) {
      EXPECT_EQ(AccessPathFromEnvironment(), *k.path);
    } else {
      try {
        AccessPathFromEnvironment();
        ADD_FAILURE() << "accepted";
      } catch (const Error& e) {
        EXPECT_EQ(e.number(), kValidationError);
        EXPECT_NE(e.description().find(kAccessPathVariable), std::string::npos);
      }
    }
  }
}

}  // namespace
}  // namespace qor::localdb
