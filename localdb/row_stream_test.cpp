// Streaming reads through the native sessions give the rows and values that ODBC gives.
#include "localdb/row_stream.h"

#include <gtest/gtest.h>

#include "localdb/bulk_inserter.h"
#include "testing/test_env.h"

namespace qor::localdb {
namespace {

using qor::testing::Backend;
using qor::testing::TestDatabase;
using Row = std::vector<Variant>;

std::vector<Row> ReadAll(RowStream& stream) {
  std::vector<Row> rows;
  while (stream.Fetch()) rows.push_back(stream.CurrentRow());
  return rows;
}

class RowStreamTest : public ::testing::TestWithParam<Backend> {
 protected:
  RowStreamTest() : db_(GetParam(), false), c_(db_.Connect()) {
    // The kinds of column that the ERP store and its audit trail have.
    c_->Execute(
        "CREATE TABLE streamed (code varchar(9) NOT NULL PRIMARY KEY, small smallint, whole "
        "integer, big bigint, real double precision, stamp timestamp, flag char(1), note text)");
    auto inserter = MakeBulkInserter(
        *c_, "streamed", {"code", "small", "whole", "big", "real", "stamp", "flag", "note"});
    for (int i = 0; i < kRows; ++i) {
      inserter->Add(std::vector<Variant>{
          "C" + std::to_string(100000 + i), i % 5 == 0 ? Variant() : Variant(i % 300), i * 7,
          i * 1000000007LL, i % 4 == 0 ? Variant() : Variant(i / 3.0 + 0.1),
          i % 3 == 0 ? Variant()
                     : Variant(DateTime::FromCivil(1900 + i % 200, 1 + i % 12, 1 + i % 28, i % 24,
                                                   i % 60, i % 60)),
          i % 2 ? "I" : "D",
          i % 7 == 0 ? Variant() : Variant("{\"a\": \"Grüße " + std::to_string(i) + "\"}")});
    }
    inserter->Flush();
  }

  static constexpr int kRows = 4321;  // more than one block of the PostgreSQL cursor
  TestDatabase db_;
  std::unique_ptr<Connection> c_;
};

TEST_P(RowStreamTest, NativeStreamsGiveWhatOdbcGives) {
  StreamingReader odbc(*c_, AccessPath::kOdbc);
  StreamingReader native(*c_, AccessPath::kNative);
  struct Query {
    std::string sql;
    std::vector<Variant> parameters;
  } queries[] = {
      {"SELECT * FROM streamed ORDER BY code", {}},
      {"SELECT code, real, stamp FROM streamed WHERE code >= ? AND code <= ? AND whole >= ? "
       "ORDER BY code",
       {"C100100", "C101000", 1400}},
      {"SELECT code, stamp FROM streamed WHERE stamp >= ? AND stamp < ? AND real >= ? ORDER BY "
       "code",
       {DateTime::FromCivil(1950, 1, 1), DateTime::FromCivil(2000, 6, 1, 12), 0.35}},
      {"SELECT flag, note FROM streamed WHERE flag = ? AND small IS NULL ORDER BY big", {"I"}},
  };
  for (const Query& q : queries) {
    SCOPED_TRACE(q.sql);
    auto expected = ReadAll(*odbc.Open(q.sql, q.parameters));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(qor::testing::DescribeRows(ReadAll(*native.Open(q.sql, q.parameters))),
              qor::testing::DescribeRows(expected));
  }
  EXPECT_STREQ(native.path_name(), GetParam() == Backend::kSqlite ? "sqlite3" : "libpq");
  EXPECT_STREQ(odbc.path_name(), "ODBC");
}

// A manager lists again while an enumeration of it is still being read: two streams of one
// reader at once, each to its end, and a third after they close.
TEST_P(RowStreamTest, StreamsOfOneReaderInterleave) {
  StreamingReader reader(*c_, AccessPath::kNative);
  auto all = reader.Open("SELECT code FROM streamed ORDER BY code", {});
  long long read = 0;
  while (all->Fetch()) {
    ++read;
    if (read % 1000 == 0) {
      std::vector<Variant> key = {all->CurrentRow()[0]};
      auto one = reader.Open("SELECT code, whole FROM streamed WHERE code = ?", key);
      ASSERT_TRUE(one->Fetch());
      EXPECT_EQ(one->CurrentRow()[0], key[0]);
      EXPECT_FALSE(one->Fetch());
    }
  }
  EXPECT_EQ(read, kRows);
  all.reset();
  auto again =
      reader.Open("SELECT COUNT(*) FROM streamed WHERE whole >= ?", std::vector<Variant>{0});
  ASSERT_TRUE(again->Fetch());
  EXPECT_EQ(again->CurrentRow()[0], Variant(kRows));
}

INSTANTIATE_TEST_SUITE_P(Backends, RowStreamTest, ::testing::ValuesIn(qor::testing::AllBackends()),
                         [](const auto& info) { return qor::testing::BackendName(info.param); });

}  // namespace
}  // namespace qor::localdb
