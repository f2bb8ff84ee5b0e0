#include "console/rules/table_settings.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "testing/test_env.h"

namespace qor::console {
namespace {

using qor::testing::Backend;
using qor::testing::TestDatabase;

const DateTime kCopied = DateTime::FromCivil(2026, 3, 14, 9, 5, 7);

class TableSettingsTest : public ::testing::TestWithParam<Backend> {
 protected:
  TableSettingsTest() : db_(GetParam()), c_(db_.Connect()) {}
  // tstables' row of `table`: reqd, freq, syme, lutm, in_use.
  std::vector<Variant> Row(const std::string& table) {
    auto rows = c_->Query("SELECT reqd, freq, syme, lutm, in_use FROM tstables WHERE tablename = ?",
                          {table});
    return rows.empty() ? std::vector<Variant>{} : rows[0];
  }
  TestDatabase db_;
  std::unique_ptr<localdb::Connection> c_;
};

TEST_P(TableSettingsTest, LoadReadsTheRowsOfCatalogueTables) {
  c_->Execute(
      "INSERT INTO tstables (tablename, reqd, syme, freq, lutm, in_use) VALUES "
      "('tsmdm030', 1, 2, 5, ?, 1), "           // index 2
      "('tscfg200', 0, NULL, NULL, NULL, 0), "  // index 9: Nulls
      "('tsclm020', 2, 1, 1.5, NULL, 0), "      // index 0: any true reqd; 1.5 held as 2
      "('tsclm024', NULL, 3, 2.5, NULL, 0), "   // index 1: 2.5 held as 2 (halves to even)
      "('TSMDM100', 1, 2, 7, NULL, 0), "        // another case: not the catalogue's name
      "('tsxyz999', 1, 2, 7, NULL, 0)",
      {kCopied});
  TableSettings tables;
  // What an entry held before: Nulls keep it, a missing row keeps it all.
  tables[9] = {1, 1, 30, kCopied, 0, 0, 0};
  tables[3] = {1, 2, 45, kCopied, 0, 0, 0};
  tables.Load(*c_);

  struct Expected {
    int index;
    int reqd;
    int syme;
    int freq;
    DateTime lutm;
  };
  const Expected expected[] = {
      {2, 1, 2, 5, kCopied},    {9, 0, 0, 30, kCopied}, {0, 1, 1, 2, DateTime()},
      {1, 0, 3, 2, DateTime()}, {3, 1, 2, 45, kCopied}, {4, 0, 0, 0, DateTime()},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(TableCatalogue()[e.index].name);
    EXPECT_EQ(tables[e.index].reqd, e.reqd);
    EXPECT_EQ(tables[e.index].syme, e.syme);
    EXPECT_EQ(tables[e.index].freq, e.freq);
    EXPECT_EQ(tables[e.index].lutm, e.lutm);
  }
  // Loading leaves the saved values and the counts to the start-up.
  EXPECT_EQ(tables[2].savedFreq, 0);
  EXPECT_EQ(tables[2].minuteCount, 0);
  tables.TakeLoadedAsSaved();
  EXPECT_EQ(tables[2].savedFreq, 5);
  EXPECT_EQ(tables[2].savedReqd, 1);
  EXPECT_EQ(tables[2].minuteCount, 1);
}

TEST_P(TableSettingsTest, ALoadThatFailsSaysWhy) {
  c_->Execute("INSERT INTO tstables (tablename, reqd, syme, freq) VALUES ('tsmdm030', 1, 1, ?)",
              {1e12});
  TableSettings tables;
  try {
    tables.Load(*c_);
    FAIL() << "an interval beyond 32 bits was loaded";
  } catch (const Error& e) {
    EXPECT_NE(e.description().find("Overflow"), std::string::npos) << e.description();
  }
  c_->Execute("DROP TABLE tstables");
  EXPECT_THROW(tables.Load(*c_), Error);
}

TEST_P(TableSettingsTest, SavingANewRowAndAnExistingOne) {
  TableSettings::SaveRow(*c_, "tsmdm030", 1.5, 1, 2);
  std::vector<Variant> row = Row("tsmdm030");
  ASSERT_FALSE(row.empty());
  EXPECT_TRUE(row[0].ToBoolean());
  EXPECT_EQ(row[1].ToDouble(), 1.5);  // as typed
  EXPECT_EQ(row[2].ToInteger(), 2);
  EXPECT_EQ(row[3].ToDateTime(), DateTime());  // the zero date-time
  EXPECT_EQ(row[4].ToInteger(), 0);
  TableSettings tables;
  tables.Load(*c_);
  EXPECT_EQ(tables[2].reqd, 1);
  EXPECT_EQ(tables[2].freq, 2);
  EXPECT_EQ(LastUpdateText(tables[2].lutm), kNoUpdateYet);

  // An existing row changes in the three settings only: the worker's columns stay.
  c_->Execute("UPDATE tstables SET lutm = ?, in_use = 1, claim_pid = 42 WHERE tablename = ?",
              {kCopied, "tsmdm030"});
  TableSettings::SaveRow(*c_, "tsmdm030", 10, 0, 1);
  row = Row("tsmdm030");
  EXPECT_FALSE(row[0].ToBoolean());
  EXPECT_EQ(row[1].ToDouble(), 10);
  EXPECT_EQ(row[2].ToInteger(), 1);
  EXPECT_EQ(row[3].ToDateTime(), kCopied);
  EXPECT_EQ(row[4].ToInteger(), 1);
  EXPECT_EQ(c_->Query("SELECT claim_pid FROM tstables WHERE tablename = 'tsmdm030'")[0][0],
            Variant(42));
  EXPECT_EQ(c_->Query("SELECT COUNT(*) FROM tstables")[0][0], Variant(1));
}

INSTANTIATE_TEST_SUITE_P(Backends, TableSettingsTest,
                         ::testing::ValuesIn(qor::testing::AllBackends()),
                         [](const auto& info) { return qor::testing::BackendName(info.param); });

TEST(LastUpdateTextTest, AnUpdateNearerToTheZeroDayThanToTheNextIsNone) {
  struct Case {
    DateTime lutm;
    std::string text;
  };
  const Case cases[] = {
      {DateTime(), kNoUpdateYet},
      {DateTime::FromSeconds(10 * 3600), kNoUpdateYet},  // 0.42 days
      // The day before counts back from its date: 14:00 of it is -1.58 days.
      {DateTime::FromSeconds(-10 * 3600), "12/29/99 14:00:00"},
      {DateTime::FromSeconds(13 * 3600), "12/30/99 13:00:00"},  // 0.54 days: shown
      {kCopied, "03/14/26 09:05:07"},
      {DateTime::FromCivil(2026, 3, 14), "03/14/26"},  // midnight: the date alone
  };
  for (const Case& c : cases) EXPECT_EQ(LastUpdateText(c.lutm), c.text) << c.text;
}

}  // namespace
}  // namespace qor::console
