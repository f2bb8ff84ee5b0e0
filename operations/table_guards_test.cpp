/*
 * Tests the table guards on every backend, each fixture starting with a tstables row for tsmdm030
 * whose guard columns keep their defaults. One test builds a tstables without the guard columns
 * and checks that adding them from two connections in turn leaves the defaults readable both
 * through the functions and as stored. Others step the one-shot flags, the reconciliation turn and
 * the stored shrink rule through tables of cases; database-free tests check Refuses, the refusal
 * text and that the schema script declares each guard column as kGuardColumns does.
 */
#include "operations/table_guards.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "testing/test_env.h"

namespace qor::operations {
namespace {

using qor::testing::Backend;
using qor::testing::TestDatabase;

// tstables as the version before the guards made it.
constexpr const char* kEarlierTstables =
    "CREATE TABLE tstables (tablename varchar(20) NOT NULL PRIMARY KEY, reqd smallint, "
    "syme smallint DEFAULT 1, freq double precision, lutm timestamp, in_use smallint DEFAULT 0, "
    "claim_host varchar(255), claim_pid integer, claim_time timestamp)";

class TableGuardsTest : public ::testing::TestWithParam<Backend> {
 protected:
  // The guard columns of this row are not set here, so each case starts from the schema's
  // defaults.
  TableGuardsTest() : db_(GetParam()), c_(db_.Connect()) {
    c_->Execute("INSERT INTO tstables (tablename, syme, in_use) VALUES ('tsmdm030', 1, 0)");
  }
  TestDatabase db_;
  std::unique_ptr<localdb::Connection> c_;
};

// A database of the earlier version gets the columns, and its rows read with the defaults; a
// second program doing the same at once finds nothing left to add.
TEST_P(TableGuardsTest, EarlierDatabaseGetsTheColumnsWithTheirDefaults) {
  // This database's tstables comes from kEarlierTstables, which has none of the guard columns.
  TestDatabase earlier(GetParam(), false);
  auto c = earlier.Connect();
  c->Execute(kEarlierTstables);
  c->Execute("INSERT INTO tstables (tablename, syme, in_use) VALUES ('tsmdm100', 2, 0)");
  EnsureGuardColumns(*c);
  // The second connection finds every column present, so its call must return without error.
  auto other = earlier.Connect();
  EnsureGuardColumns(*other);
  ShrinkRule rule = ReadShrinkRule(*c, "tsmdm100");
  EXPECT_EQ(rule.share_percent, 50);
  EXPECT_EQ(rule.floor, 100);
  EXPECT_FALSE(rule.allowed);
  EXPECT_FALSE(FullCopyAsked(*c, "tsmdm100"));
  // recon_time has no default, so the row was never reconciled and reads kFirst, not kDue.
  EXPECT_EQ(ReconciliationDue(*c, "tsmdm100", DateTime::Now()), ReconcileTurn::kFirst);
  // Beyond the readers' fallbacks, the stored values themselves must be the defaults that ADD
  // COLUMN gives existing rows.
  auto row = c->Query(
      "SELECT shrink_share, shrink_floor, shrink_allow, recon_hours, full_next FROM tstables");
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0][0].ToInteger(), 50);
  EXPECT_EQ(row[0][1].ToInteger(), 100);
  EXPECT_EQ(row[0][2].ToInteger(), 0);
  EXPECT_EQ(row[0][3].ToDouble(), 24.0);
  EXPECT_EQ(row[0][4].ToInteger(), 0);
}

// The allowance stands until a full copy ends; so does a full copy asked for; a table without
// a row cannot be allowed anything.
TEST_P(TableGuardsTest, FlagsAreOneShot) {
  EXPECT_FALSE(ReadShrinkRule(*c_, "tsmdm030").allowed);
  EXPECT_TRUE(AllowNextShrink(*c_, "tsmdm030"));
  EXPECT_TRUE(ReadShrinkRule(*c_, "tsmdm030").allowed);
  // There is no tsmdm999 row: nothing is updated and the result is false.
  EXPECT_FALSE(AllowNextShrink(*c_, "tsmdm999"));
  AskFullCopy(*c_, "tsmdm030");
  EXPECT_TRUE(FullCopyAsked(*c_, "tsmdm030"));
  // One call clears both flags together.
  EndFullCopyFlags(*c_, "tsmdm030");
  EXPECT_FALSE(ReadShrinkRule(*c_, "tsmdm030").allowed);
  EXPECT_FALSE(FullCopyAsked(*c_, "tsmdm030"));
}

TEST_P(TableGuardsTest, ReconciliationComesRoundAfterItsHours) {
  const DateTime now = DateTime::FromCivil(2026, 6, 1, 12, 0, 0);
  // A Null period reads as 24 hours; a missing last time gives kFirst unless the period is 0 or
  // negative; each period is tried one second before it runs out and exactly at it, and only the
  // latter is due.
  struct Case {
    Variant hours;
    Variant last;
    ReconcileTurn turn;
  } cases[] = {
      {Variant(), Variant(), ReconcileTurn::kFirst},
      {Variant(24.0), Variant(), ReconcileTurn::kFirst},
      {Variant(24.0), Variant(now.AddSeconds(-23 * 3600)), ReconcileTurn::kNotDue},
      {Variant(24.0), Variant(now.AddSeconds(-24 * 3600)), ReconcileTurn::kDue},
      {Variant(), Variant(now.AddSeconds(-24 * 3600)), ReconcileTurn::kDue},
      {Variant(0.5), Variant(now.AddSeconds(-1799)), ReconcileTurn::kNotDue},
      {Variant(0.5), Variant(now.AddSeconds(-1800)), ReconcileTurn::kDue},
      {Variant(0.0), Variant(), ReconcileTurn::kNotDue},
      {Variant(-1.0), Variant(now.AddSeconds(-100 * 3600)), ReconcileTurn::kNotDue},
  };
  for (const Case& c : cases) {
    // Each case overwrites both columns of the one row; Variant() writes a Null.
    c_->Execute("UPDATE tstables SET recon_hours = ?, recon_time = ?", {c.hours, c.last});
    EXPECT_EQ(ReconciliationDue(*c_, "tsmdm030", now), c.turn)
        << DebugString(c.hours) << " " << DebugString(c.last);
  }
  // After a stamp at `now` with a one-hour period, the table is due exactly 3600 seconds later and
  // not a second before.
  StampReconciliation(*c_, "tsmdm030", now);
  c_->Execute("UPDATE tstables SET recon_hours = 1");
  EXPECT_EQ(ReconciliationDue(*c_, "tsmdm030", now.AddSeconds(3599)), ReconcileTurn::kNotDue);
  EXPECT_EQ(ReconciliationDue(*c_, "tsmdm030", now.AddSeconds(3600)), ReconcileTurn::kDue);
}

// The rule as stored, a Null or nonsense read as the default.
TEST_P(TableGuardsTest, RuleReadsAsStored) {
  // A share of 250 lies outside 0..100 and a floor of -5 is negative, so both read as 50 and 100;
  // an allow of 2 is not 1; zeros are valid and kept as stored.
  struct Case {
    Variant share, floor, allow;
    int want_share;
    long long want_floor;
    bool want_allowed;
  } cases[] = {
      {Variant(80), Variant(10), Variant(1), 80, 10, true},
      {Variant(), Variant(), Variant(), 50, 100, false},
      {Variant(250), Variant(-5), Variant(2), 50, 100, false},
      {Variant(0), Variant(0), Variant(0), 0, 0, false},
  };
  for (const Case& c : cases) {
    c_->Execute("UPDATE tstables SET shrink_share = ?, shrink_floor = ?, shrink_allow = ?",
                {c.share, c.floor, c.allow});
    ShrinkRule rule = ReadShrinkRule(*c_, "tsmdm030");
    EXPECT_EQ(rule.share_percent, c.want_share) << DebugString(c.share);
    EXPECT_EQ(rule.floor, c.want_floor) << DebugString(c.floor);
    EXPECT_EQ(rule.allowed, c.want_allowed) << DebugString(c.allow);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, TableGuardsTest,
                         ::testing::ValuesIn(qor::testing::AllBackends()),
                         [](const auto& info) { return qor::testing::BackendName(info.param); });

// 602 of 1,204 is exactly half and passes; 100 old rows is at the floor and passes, 101 is above
// it; {90, 0} refuses 8 of 10 since 800 < 900; share 0 never refuses; share 100 refuses any loss
// above the floor.
TEST(ShrinkRuleTest, RefusesFarFewerAboveTheFloor) {
  struct Case {
    ShrinkRule rule;
    long long old_rows, new_rows;
    bool refused;
  } cases[] = {
      {{}, 1204, 0, true},
      {{}, 1204, 601, true},
      {{}, 1204, 602, false},  // exactly half
      {{}, 1204, 5000, false},
      {{}, 100, 0, false},  // at the floor
      {{}, 101, 0, true},
      {{50, 100, true}, 1204, 0, false},
      {{90, 0, false}, 10, 8, true},
      {{0, 0, false}, 10, 0, false},
      {{100, 100, false}, 200, 199, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.rule.Refuses(c.old_rows, c.new_rows), c.refused)
        << c.rule.share_percent << "% floor " << c.rule.floor << " allowed " << c.rule.allowed
        << ": " << c.new_rows << " for " << c.old_rows;
  }
}

// "row" is singular only for exactly 1; the minus sign goes before the grouped magnitude.
TEST(ShrinkRuleTest, RefusalNamesTheTableAndBothCounts) {
  EXPECT_EQ(ShrinkRefusalText("tsmdm030", 0, 1204),
            "Full copy of tsmdm030 refused: 0 rows would replace 1,204");
  EXPECT_EQ(ShrinkRefusalText("tsmdm100", 1, 1000000),
            "Full copy of tsmdm100 refused: 1 row would replace 1,000,000");
  for (auto [value, text] :
       std::initializer_list<std::pair<long long, const char*>>{{0, "0"},
                                                                {999, "999"},
                                                                {1000, "1,000"},
                                                                {123456789, "123,456,789"},
                                                                {-4321, "-4,321"}}) {
    EXPECT_EQ(GroupedNumber(value), text);
  }
}

// The script that creates the local database has the columns as this version adds them.
TEST(TableGuardsSchemaTest, ScriptHasTheColumns) {
  // The last statement that creates tstables is kept; each guard column must start a line,
  // followed by one space and exactly its definition, so here the script's layout counts.
  std::string tstables;
  for (const std::string& statement :
       qor::testing::SplitSqlScript(qor::testing::ReadFile(qor::testing::LocalSchemaPath()))) {
    if (statement.find("CREATE TABLE IF NOT EXISTS tstables") != std::string::npos) {
      tstables = statement;
    }
  }
  ASSERT_FALSE(tstables.empty());
  for (const AddedColumn& column : kGuardColumns) {
    EXPECT_NE(tstables.find("\n" + std::string(column.name) + " " + column.definition),
              std::string::npos)
        << column.name;
  }
}

}  // namespace
}  // namespace qor::operations
