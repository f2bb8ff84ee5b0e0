// Streaming reads through the native sessions give the rows and values that ODBC gives.
#include "localdb/row_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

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

// Doubles read natively are, bit for bit, the ones the driver reads: those that 15 digits write
// exactly and those that need more, whole numbers, the largest and the smallest, negative zero
// and infinities, and random ones of both kinds.
TEST_P(RowStreamTest, DoublesReadAsTheDriverReadsThem) {
  c_->Execute("CREATE TABLE doubles (id integer NOT NULL PRIMARY KEY, value double precision)");
  std::vector<double> values = {0.1,
                                0.1 + 0.2,
                                1.0 / 3,
                                1.38,
                                960.125,
                                99999.9999,
                                -1e12,
                                1e20,
                                1e-300,
                                5e-324,
                                1.7976931348623157e308,
                                -0.0,
                                0.0,
                                123456789012345.0,
                                1234567890123456.0,
                                9007199254740993.0,
                                0.000123456789012345,
                                0.0001234567890123456,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()};
  std::mt19937_64 random(42);
  for (int i = 0; i < 3000; ++i) {
    // A few digits at some scale, as amounts and durations are; and any bit pattern but NaN.
    long long digits = static_cast<long long>(random() % 100000000000LL);
    values.push_back(static_cast<double>(digits) / std::pow(10.0, static_cast<int>(random() % 12)));
    std::uint64_t bits = random();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    if (!std::isnan(any)) values.push_back(any);
  }
  if (GetParam() == Backend::kPostgres) {
    // PostgreSQL keeps no infinities in the driver's text round trip we compare here.
    std::erase_if(values, [](double v) { return std::isinf(v); });
  }
  {
    Transaction transaction(*c_);
    auto inserter = MakeBulkInserter(*c_, "doubles", {"id", "value"});
    for (std::size_t i = 0; i < values.size(); ++i) {
      inserter->Add(std::vector<Variant>{static_cast<long long>(i), values[i]});
    }
    inserter->Flush();
    transaction.Commit();
  }
  const std::string sql = "SELECT id, value FROM doubles ORDER BY id";
  StreamingReader odbc(*c_, AccessPath::kOdbc);
  StreamingReader native(*c_, AccessPath::kNative);
  auto expected = odbc.Open(sql, {});
  auto read = native.Open(sql, {});
  auto in_place = native.Open(sql, {});
  std::vector<Variant> row;
  int rows = 0, mismatches = 0;
  while (expected->Fetch()) {
    ASSERT_TRUE(read->Fetch());
    ASSERT_TRUE(in_place->Fetch());
    std::vector<Variant> want = expected->CurrentRow();
    in_place->ReadRow(row);
    for (const Variant& got : {read->CurrentRow()[1], row[1]}) {
      const double* a = got.AsDouble();
      const double* b = want[1].AsDouble();
      bool same = a != nullptr && b != nullptr && std::memcmp(a, b, sizeof *a) == 0;
      if (!same && ++mismatches <= 5) {
        ADD_FAILURE() << "row " << DebugString(want[0]) << ": " << DebugString(got)
                      << " instead of " << DebugString(want[1]);
      }
    }
    ++rows;
  }
  EXPECT_EQ(rows, static_cast<int>(values.size()));
  EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, RowStreamTest, ::testing::ValuesIn(qor::testing::AllBackends()),
                         [](const auto& info) { return qor::testing::BackendName(info.param); });

}  // namespace
}  // namespace qor::localdb
