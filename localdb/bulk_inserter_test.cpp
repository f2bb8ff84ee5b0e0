/*
 * Runs the same checks on every backend that AllBackends lists, each with its own TestDatabase and
 * connection. The first test copies a fixed set of rows through each kind of inserter, then reads
 * them back value by value. The second shows refused rows, a failing Flush and a rolled-back
 * Transaction. The third checks that a bad table or column name fails when the inserter is made.
 */
#include "localdb/bulk_inserter.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "common/error.h"
#include "testing/test_env.h"

namespace qor::localdb {
namespace {

using qor::testing::Backend;
using qor::testing::TestDatabase;

class BulkInserterTest : public ::testing::TestWithParam<Backend> {
 protected:
  // db_ is declared before c_, so the database exists before Connect is called on it.
  BulkInserterTest() : db_(GetParam()), c_(db_.Connect()) {}

  // Row `i` is built only from `i`, so the check can rebuild the row it expects. i % 3, i % 5 and
  // i % 7 put Nulls in different columns on different rows; for example, row 0 is Null in all
  // three.
  static std::vector<Variant> OrderRow(int i) {
    // Every kind of value the copies write, Nulls among them.
    return {
        "O" + std::to_string(i),
        i % 3 == 0 ? Variant()
                   : Variant(DateTime::FromCivil(2026, 1, 1 + i % 28, i % 24, 30, i % 60)),
        i % 5 == 0 ? Variant() : Variant(std::string("Kunde ") + (i % 2 ? "Müller" : "O'Brien")),
        static_cast<long long>(i % 2),
        1.5 * i,
        i % 7 == 0 ? Variant() : Variant(i)};
  }
  static const std::vector<std::string>& OrderColumns() {
    static const std::vector<std::string> columns = {"orno", "ordt", "stna",
                                                     "blyn", "ordu", "minu"};
    return columns;
  }

  TestDatabase db_;
  std::unique_ptr<Connection> c_;
};

// Each way inserts into an emptied tssoc200, so one way's rows never count for the next.
TEST_P(BulkInserterTest, WritesEveryRowExactlyWhateverTheWay) {
  struct Way {
    const char* name;
    std::function<std::unique_ptr<BulkInserter>()> make;
  } ways[] = {
      {"one row per statement",
       [&] { return MakeOdbcBulkInserter(*c_, "tssoc200", OrderColumns(), 1); }},
      {"7 rows per statement",
       [&] { return MakeOdbcBulkInserter(*c_, "tssoc200", OrderColumns(), 7); }},
      {"100 rows per statement",
       [&] { return MakeOdbcBulkInserter(*c_, "tssoc200", OrderColumns(), 100); }},
      {"arrays of 7", [&] { return MakeOdbcArrayInserter(*c_, "tssoc200", OrderColumns(), 7); }},
      {"arrays of 1000",
       [&] { return MakeOdbcArrayInserter(*c_, "tssoc200", OrderColumns(), 1000); }},
      {"the driver's choice", [&] { return MakeBulkInserter(*c_, "tssoc200", OrderColumns()); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    c_->Execute("DELETE FROM tssoc200 WHERE 1=1");
    auto inserter = way.make();
    // 253 leaves a partial batch for every size. At 7 rows per statement that is 36 full
    // statements of 252 rows, and Flush writes the one row left over. Arrays of 1000 write all 253
    // rows in Flush.
    const int count = 253;  // not a multiple of any batch size
    for (int i = 0; i < count; ++i) inserter->Add(OrderRow(i));
    inserter->Flush();
    inserter->Flush();  // nothing buffered: nothing happens
    EXPECT_EQ(inserter->rows_written(), count);
    auto rows = c_->Query("SELECT orno, ordt, stna, blyn, ordu, minu FROM tssoc200");
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(count));
    // Rows come back in no set order, so they are matched to their expected row by orno, which is
    // unique per row.
    std::map<std::string, std::vector<Variant>> by_key;
    for (auto& r : rows) by_key[r[0].ToText()] = r;
    for (int i = 0; i < count; ++i) {
      std::vector<Variant> expected = OrderRow(i);
      const auto& got = by_key["O" + std::to_string(i)];
      for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(got[k], expected[k])
            << "row " << i << " column " << OrderColumns()[k] << ": " << DebugString(got[k]);
      }
    }
  }
}

// Both inserters run inside a Transaction that is never committed. Its rollback brings back the
// pre-existing 'OLD' row.
TEST_P(BulkInserterTest, BadRowsAreRefusedAndATransactionKeepsAllOrNothing) {
  c_->Execute("INSERT INTO tsmdm030 (cstp, dsca) VALUES ('OLD', 'kept')");
  for (bool arrays : {false, true}) {
    SCOPED_TRACE(arrays ? "arrays" : "multi-row");
    Transaction t(*c_);
    c_->Execute("DELETE FROM tsmdm030 WHERE 1=1");
    auto inserter = arrays ? MakeOdbcArrayInserter(*c_, "tsmdm030", {"cstp", "dsca"}, 10)
                           : MakeOdbcBulkInserter(*c_, "tsmdm030", {"cstp", "dsca"}, 10);
    inserter->Add(std::vector<Variant>{"A", "first"});
    // The check runs before the row is buffered, so a too-long value throws in Add itself. Nothing
    // of the row is written.
    EXPECT_THROW(inserter->Add(std::vector<Variant>{"B", std::string(31, 'x')}), Error);
    // Only one value for two columns: CheckRow refuses the row before it is buffered.
    EXPECT_THROW(inserter->Add(std::vector<Variant>{"C"}), Error);
    // A batch holds ten rows and only two are pending, so the duplicate key reaches the database
    // only at Flush.
    inserter->Add(std::vector<Variant>{"A", "duplicate key"});
    EXPECT_THROW(inserter->Flush(), Error);
  }  // rolled back
  auto rows = c_->Query("SELECT cstp, dsca FROM tsmdm030");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1], Variant("kept"));
}

// The unknown column is named in the error's description, so a caller can see which name was
// wrong.
TEST_P(BulkInserterTest, UnknownTableOrColumnIsAClearError) {
  EXPECT_THROW(MakeBulkInserter(*c_, "no_such_table", {"a"}), Error);
  try {
    MakeBulkInserter(*c_, "tsmdm030", {"cstp", "nosuch"});
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(e.description().find("nosuch"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, BulkInserterTest,
                         ::testing::ValuesIn(qor::testing::AllBackends()),
                         [](const auto& info) { return qor::testing::BackendName(info.param); });

}  // namespace
}  // namespace qor::localdb
