// The two fills of the derived calendar tables, on both databases.
#include "worker/calendar/calender.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/error.h"
#include "testing/test_env.h"

namespace qor::worker::calendar {
namespace {

using qor::testing::Backend;
using qor::testing::TestDatabase;

// Tests the two clsCalender fills against each local database backend. Startprocess merges the
// tcccp030 periods of employee calendars into tscalender rows, one per day. Startprocess2 writes
// one unmerged tscalenderavail row per period and day. Each test seeds tsmdm140, tcccp030 and the
// derived tables on its own connection, runs a fill on a fresh clsCalender, and reads the table
// back as sorted text lines. The tests check row counts, that only employee calendars' rows are
// replaced, that a Null date leaves both tables unchanged, and that reading the code list survives
// a failing query.
DateTime Day(int y, int m, int d) { return DateTime::FromCivil(y, m, d); }

class CalenderTest : public ::testing::TestWithParam<Backend> {
 protected:
  // db_ is declared before c_, so the database exists before the connection to it is opened.
  CalenderTest() : db_(GetParam()), c_(db_.Connect()) {}

  void Employee(const std::string& emno, const Variant& ccal) {
    c_->Execute("INSERT INTO tsmdm140 (emno, ccal) VALUES (?, ?)", {emno, ccal});
  }
  // endt and entm are Variants so that a test can store Null in them.
  void PeriodRow(const std::string& ccal, const std::string& ract, DateTime stdt, int sttm,
                 Variant endt, Variant entm) {
    c_->Execute(
        "INSERT INTO tcccp030 (ccal, ract, stdt, sttm, endt, entm) VALUES (?, ?, ?, ?, ?, ?)",
        {ccal, ract, stdt, sttm, endt, entm});
  }
  // "CCAL start-end" per tscalender row, ordered by calendar and start.
  std::vector<std::string> Calender(const std::string& table = "tscalender",
                                    const std::string& extra = "") {
    std::vector<std::string> out;
    // `extra` goes into both the select list and ORDER BY, so it must end in ", ". With "ract, "
    // the dates shift one column right, hence the index i.
    for (const auto& r : c_->Query("SELECT ccal, " + extra + "sttm, entm FROM " + table +
                                   " ORDER BY ccal, " + extra + "sttm")) {
      std::string line = r[0].ToText() + " ";
      std::size_t i = 1;
      if (!extra.empty()) line += r[i++].ToText() + " ";
      line += r[i].ToDateTime().ToIso() + "-" + r[i + 1].ToDateTime().ToIso();
      out.push_back(line);
    }
    return out;
  }

  // A fresh object per fill, so no prepared window statement or code list carries over between
  // runs.
  long long FillCalender() {
    return clsCalender(*c_).Startprocess(localdb::AccessPathFromEnvironment());
  }
  long long FillAvail() {
    return clsCalender(*c_).Startprocess2(localdb::AccessPathFromEnvironment());
  }

  TestDatabase db_;
  std::unique_ptr<localdb::Connection> c_;
};

TEST_P(CalenderTest, EmployeeCalendarsAreExpandedPerDay) {
  Employee("E1", "CAL1");
  Employee("E2", "CAL1");
  Employee("E3", "");
  Employee("E4", Variant());
  Employee("E5", "CAL2");  // a calendar without periods loses its old rows
  c_->Execute("INSERT INTO tscalender (ccal, sttm, entm) VALUES ('CAL2', ?, ?), ('CALX', ?, ?)",
              {Day(2020, 1, 1), Day(2020, 1, 2), Day(2020, 1, 1), Day(2020, 1, 2)});
  // Two availability types overlapping on one day, a touching pair, a three-day period, an end
  // at 2400, and a period 250 days after the first.
  PeriodRow("CAL1", "A", Day(2026, 3, 2), 800, Day(2026, 3, 2), 1200);
  PeriodRow("CAL1", "B", Day(2026, 3, 2), 1000, Day(2026, 3, 2), 1400);
  PeriodRow("CAL1", "A", Day(2026, 3, 3), 800, Day(2026, 3, 3), 1200);
  PeriodRow("CAL1", "A", Day(2026, 3, 3), 1200, Day(2026, 3, 3), 1700);
  PeriodRow("CAL1", "A", Day(2026, 3, 9), 800, Day(2026, 3, 11), 1700);
  PeriodRow("CAL1", "A", Day(2026, 3, 12), 800, Day(2026, 3, 12), 2400);
  PeriodRow("CAL1", "A", Day(2026, 11, 7), 900, Day(2026, 11, 7), 1000);
  PeriodRow("CALZ", "A", Day(2026, 3, 2), 800, Day(2026, 3, 2), 900);  // no employee uses it

  // 7 rows come from these days: Mar 2 (A and B merged, 08:00-14:00), Mar 3 (touching pair,
  // 08:00-17:00), Mar 9, 10 and 11, Mar 12 (ending at next midnight) and Nov 7. For Nov 7, Mindate
  // is Mar 1 and the windows start Mar 1, Jun 9 and Sep 17. Each start is before Maxdate, so the
  // third window reaches Nov 7.
  EXPECT_EQ(FillCalender(), 7);
  EXPECT_EQ(Calender(), (std::vector<std::string>{
                            "CAL1 2026-03-02 08:00:00-2026-03-02 14:00:00",
                            "CAL1 2026-03-03 08:00:00-2026-03-03 17:00:00",
                            "CAL1 2026-03-09 08:00:00-2026-03-09 17:00:00",
                            "CAL1 2026-03-10 08:00:00-2026-03-10 17:00:00",
                            "CAL1 2026-03-11 08:00:00-2026-03-11 17:00:00",
                            "CAL1 2026-03-12 08:00:00-2026-03-13 00:00:00",
                            "CAL1 2026-11-07 09:00:00-2026-11-07 10:00:00",
                            "CALX 2020-01-01 00:00:00-2020-01-02 00:00:00",
                        }))
      << "the period 250 days later is expanded; CAL2 lost its rows; CALX is no employee's";
  // Filling again gives the same rows, not twice as many.
  EXPECT_EQ(FillCalender(), 7);
  // The second fill replaced CAL1's rows rather than adding to them.
  EXPECT_EQ(Calender().size(), 8u) << "7 rows of CAL1 and the row of CALX";

  // tscalenderavail: one row per tcccp030 row and day, with its own type, every calendar.
  EXPECT_EQ(FillAvail(), 10);
  std::vector<std::string> avail = Calender("tscalenderavail", "ract, ");
  EXPECT_EQ(avail.size(), 10u);
  EXPECT_EQ(avail[0], "CAL1 A 2026-03-02 08:00:00-2026-03-02 12:00:00");
  EXPECT_EQ(avail.back(), "CALZ A 2026-03-02 08:00:00-2026-03-02 09:00:00");
  EXPECT_NE(std::find(avail.begin(), avail.end(), "CAL1 B 2026-03-02 10:00:00-2026-03-02 14:00:00"),
            avail.end());
}

TEST_P(CalenderTest, WithoutEmployeeCalendarsNothingIsTouched) {
  Employee("E1", "");
  c_->Execute("INSERT INTO tscalender (ccal, sttm, entm) VALUES ('OLD', ?, ?)",
              {Day(2020, 1, 1), Day(2020, 1, 2)});
  // No non-empty code is read, so the replaced set names no calendar and the OLD row survives.
  EXPECT_EQ(FillCalender(), 0);
  EXPECT_EQ(Calender().size(), 1u);
}

// A period without its end date stops the fill; its abandoned load keeps the old rows.
TEST_P(CalenderTest, APeriodWithoutDateLeavesTheTablesAsTheyWere) {
  Employee("E1", "CAL1");
  c_->Execute("INSERT INTO tscalender (ccal, sttm, entm) VALUES ('CAL1', ?, ?)",
              {Day(2020, 1, 1), Day(2020, 1, 2)});
  c_->Execute("INSERT INTO tscalenderavail (ccal, ract, sttm, entm) VALUES ('CAL1', 'A', ?, ?)",
              {Day(2020, 1, 1), Day(2020, 1, 2)});
  PeriodRow("CAL1", "A", Day(2026, 3, 2), 800, Day(2026, 3, 2), 1200);
  // The Null end date makes PeriodOf raise kInvalidUseOfNull, naming the calendar and "end date".
  PeriodRow("CAL1", "A", Day(2026, 3, 3), 800, Variant(), 1200);
  // Both fills run in turn, and each must raise so that its load is abandoned.
  for (const std::function<long long()>& fill :
       {std::function<long long()>([&] { return FillCalender(); }),
        std::function<long long()>([&] { return FillAvail(); })}) {
    try {
      fill();
      ADD_FAILURE() << "a Null end date must stop the fill";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), kInvalidUseOfNull);
      EXPECT_NE(e.description().find("CAL1"), std::string::npos) << e.description();
      EXPECT_NE(e.description().find("end date"), std::string::npos) << e.description();
    }
  }
  // Neither table was touched by either failed fill.
  EXPECT_EQ(Calender(), (std::vector<std::string>{"CAL1 2020-01-01 00:00:00-2020-01-02 00:00:00"}));
  EXPECT_EQ(Calender("tscalenderavail", "ract, ").size(), 1u);
}

TEST_P(CalenderTest, EmployeeCalenderListReadsDistinctCodes) {
  Employee("E1", "CAL2");
  Employee("E2", "CAL1");
  Employee("E3", "CAL2");
  Employee("E4", "");
  std::vector<std::string> codes = {"KEPT"};
  getEmployeeCalenderList(*c_, codes);
  // The query has no ORDER BY, so only the appended codes are sorted; "KEPT" stays first.
  std::sort(codes.begin() + 1, codes.end());
  EXPECT_EQ(codes, (std::vector<std::string>{"KEPT", "CAL1", "CAL2"}));
  // A failing read keeps what the list held and returns normally.
  c_->Execute("DROP TABLE tsmdm140");
  getEmployeeCalenderList(*c_, codes);
  // Still KEPT, CAL1 and CAL2: nothing was added and nothing cleared.
  EXPECT_EQ(codes.size(), 3u);
}

// Each TEST_P runs once per backend that AllBackends returns.
INSTANTIATE_TEST_SUITE_P(Backends, CalenderTest, ::testing::ValuesIn(qor::testing::AllBackends()));

}  // namespace
}  // namespace qor::worker::calendar
