// The table of native backends: a row per dialect, chosen for the connections of its dialect on
// the native path only, whose factories make what the layer's entry points make.
#include "localdb/native/native.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "localdb/table_changes.h"
#include "localdb/table_load.h"
#include "testing/test_env.h"

namespace qor::localdb::native {
namespace {

using qor::testing::Backend;
using qor::testing::TestDatabase;

TEST(NativeBackendTableTest, ARowPerDialectWithEveryFactory) {
  std::set<Dialect> dialects;
  std::set<std::string> names;
  for (const native::Backend& b : Backends()) {
    EXPECT_TRUE(dialects.insert(b.dialect).second) << b.name << ": a second row for its dialect";
    EXPECT_TRUE(names.insert(b.name).second) << b.name;
    EXPECT_NE(b.dialect, Dialect::kOther) << b.name;
    EXPECT_TRUE(b.table_load && b.table_changes && b.read_session) << b.name;
  }
  EXPECT_EQ(dialects, (std::set<Dialect>{Dialect::kSqlite, Dialect::kPostgres}));
}

class NativeBackendTest : public ::testing::TestWithParam<Backend> {
 protected:
  NativeBackendTest() : db_(GetParam(), false), c_(db_.Connect()) {
    c_->Execute("CREATE TABLE chosen (k varchar(9) NOT NULL PRIMARY KEY, v integer)");
  }

  TestDatabase db_;
  std::unique_ptr<Connection> c_;
};

TEST_P(NativeBackendTest, TheConnectionsDialectChoosesItsRowOnTheNativePathOnly) {
  EXPECT_EQ(BackendFor(*c_, AccessPath::kOdbc), nullptr);
  const native::Backend* chosen = BackendFor(*c_, AccessPath::kNative);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->dialect, c_->dialect());
  EXPECT_STREQ(chosen->name, GetParam() == Backend::kSqlite ? "sqlite3" : "libpq");

  // The layer's entry points take the chosen row's path, and so do its own factories. Each
  // load or set of changes holds the database until it ends: one at a time.
  struct Made {
    const char* what;
    std::function<std::string()> path_name;
  };
  const Made made[] = {
      {"load",
       [&] {
         return BeginTableLoad(*c_, "chosen", {"k", "v"}, AccessPath::kNative)->path_name();
       }},
      {"row's load",
       [&] {
         return chosen->table_load(*c_, "chosen", {"k", "v"}, std::nullopt)->path_name();
       }},
      {"changes",
       [&] {
         return BeginTableChanges(*c_, "chosen", {"k"}, {"k"}, AccessPath::kNative)->path_name();
       }},
      {"row's changes",
       [&] { return chosen->table_changes(*c_, "chosen", {"k"}, {"k"})->path_name(); }},
      {"row's read session", [&] { return chosen->read_session(*c_)->name(); }},
  };
  for (const Made& m : made) EXPECT_EQ(m.path_name(), chosen->name) << m.what;

  StreamingReader reader(*c_, AccessPath::kNative);
  auto stream = reader.Open("SELECT k FROM chosen", {});
  EXPECT_FALSE(stream->Fetch());
  EXPECT_STREQ(reader.path_name(), chosen->name);
}

// The native SQLite sessions sync the local database as the driver syncs the connection's own
// writes: its default, or the SyncPragma that the connection string gives.
TEST(NativeSqliteTest, LoadsAndChangesSyncAsTheDriver) {
  TestDatabase db(Backend::kSqlite, false);
  db.Connect()->Execute("CREATE TABLE chosen (k varchar(9) NOT NULL PRIMARY KEY, v integer)");
  for (const char* given :
       {"", ";SyncPragma=FULL", ";SyncPragma=off", ";SyncPragma=Normal", ";SyncPragma=sometimes"}) {
    Connection c;
    c.Open(db.connection_string() + given);
    Variant driver = c.Query("PRAGMA synchronous")[0][0];
    std::vector<Variant> seen;
    auto note = [&](Executor& e) { seen.push_back(e.Query("PRAGMA dest.synchronous", {})[0][0]); };
    BeginTableLoad(c, "chosen", {"k", "v"}, AccessPath::kNative)->Commit(note);
    BeginTableChanges(c, "chosen", {"k"}, {"k"}, AccessPath::kNative)->Commit(note);
    EXPECT_EQ(seen, (std::vector<Variant>{driver, driver})) << "given '" << given << "'";
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, NativeBackendTest,
                         ::testing::ValuesIn(qor::testing::AllBackends()),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

}  // namespace
}  // namespace qor::localdb::native
