// The calendar expansion without a database: merged periods per day, and one availability
// period per day a row covers.
#include "worker/calendar/calendar_days.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace qor::worker::calendar {
namespace {

DateTime Day(int y, int m, int d) { return DateTime::FromCivil(y, m, d); }

CalendarPeriod Period(DateTime first, std::int32_t sttm, DateTime last, std::int32_t entm,
                      std::string ract = "A") {
  return {"CAL1", std::move(ract), first, sttm, last, entm};
}

// "YYYY-MM-DD hh:mm:ss-YYYY-MM-DD hh:mm:ss" per written period, in order.
std::vector<std::string> Written(CalendarDays& days) {
  std::vector<std::string> out;
  days.InsertInDataBase(
      [&](const DayPeriod& p) { out.push_back(p.sttm.ToIso() + "-" + p.entm.ToIso()); });
  return out;
}

TEST(CalendarTimesTest, HhmmTimesBecomeDateTimes) {
  struct Case {
    std::int32_t hhmm;
    const char* start;
    const char* end;
  } cases[] = {
      {800, "2026-03-05 08:00:00", "2026-03-05 08:00:00"},
      {1730, "2026-03-05 17:30:00", "2026-03-05 17:30:00"},
      {0, "2026-03-05 00:00:00", "2026-03-05 00:00:00"},
      {2400, "2026-03-06 00:00:00", "2026-03-06 00:00:00"},
      // An end in hour 24 is the end of the day whatever its minutes; a start is not.
      {2430, "2026-03-06 00:30:00", "2026-03-06 00:00:00"},
      {1260, "2026-03-05 13:00:00", "2026-03-05 13:00:00"},  // minutes carry
  };
  DateTime date = DateTime::FromCivil(2026, 3, 5, 11, 12, 13);  // its time of day is ignored
  for (const Case& c : cases) {
    EXPECT_EQ(PeriodStart(date, c.hhmm).ToIso(), c.start) << c.hhmm;
    EXPECT_EQ(PeriodEnd(date, c.hhmm).ToIso(), c.end) << c.hhmm;
  }
  EXPECT_EQ(GetCount(Day(2026, 3, 2), Day(2026, 3, 4)), 3);
  EXPECT_EQ(GetCount(Day(2026, 3, 2), DateTime::FromCivil(2026, 3, 2, 23, 0)), 1);
  EXPECT_EQ(GetCount(Day(2026, 3, 2), Day(2026, 3, 1)), 0);
}

TEST(CalendarDaysTest, PeriodsOfADayMerge) {
  DateTime d = Day(2026, 3, 2);
  struct Case {
    const char* name;
    std::vector<std::pair<std::int32_t, std::int32_t>> periods;  // added in this order
    std::vector<std::string> expected;                           // hh:mm-hh:mm on the day
  } cases[] = {
      {"touching", {{800, 1200}, {1200, 1700}}, {"08:00-17:00"}},
      {"overlapping across types", {{800, 1200}, {1000, 1400}}, {"08:00-14:00"}},
      {"06:00 added to 08:00", {{800, 1200}, {600, 1000}}, {"06:00-12:00"}},
      {"covered", {{800, 1200}, {900, 1000}}, {"08:00-12:00"}},
      {"separate", {{800, 1200}, {1300, 1400}}, {"08:00-12:00", "13:00-14:00"}},
      {"separate, added earlier first",
       {{1300, 1400}, {800, 1200}},
       {"08:00-12:00", "13:00-14:00"}},
      {"one spanning two", {{800, 1000}, {1300, 1500}, {700, 1600}}, {"07:00-16:00"}},
      {"joining two by filling the gap",
       {{800, 1000}, {1300, 1500}, {1000, 1300}},
       {"08:00-15:00"}},
      {"extending the end only", {{800, 1200}, {1100, 1800}}, {"08:00-18:00"}},
      {"800 to 2400", {{800, 2400}}, {"08:00-24:00"}},
      {"1260 touches 1300", {{1200, 1260}, {1300, 1400}}, {"12:00-14:00"}},
      {"ending before it starts is kept as given",
       {{800, 1200}, {2200, 600}},
       {"08:00-12:00", "22:00-06:00"}},
  };
  for (const Case& c : cases) {
    CalendarDays days;
    for (auto [s, e] : c.periods) days.AddPeriod(Period(d, s, d, e));
    std::vector<std::string> expected;
    for (const std::string& hm : c.expected) {
      auto at = [&](const std::string& t) {
        int h = std::stoi(t.substr(0, 2)), m = std::stoi(t.substr(3, 2));
        return d.AddSeconds(h * 3600 + m * 60).ToIso();
      };
      expected.push_back(at(hm.substr(0, 5)) + "-" + at(hm.substr(6, 5)));
    }
    ASSERT_EQ(days.arraycount(), 1u) << c.name;
    const DayEntry& e = days.entry(0);
    EXPECT_EQ(e.periodCount, static_cast<std::int32_t>(expected.size())) << c.name;
    EXPECT_EQ(e.head, 0) << c.name;
    for (std::int32_t k = 0; k < e.periodCount; ++k) {
      EXPECT_EQ(e.periods[k].next, k + 1 < e.periodCount ? k + 1 : -1) << c.name;
      EXPECT_EQ(e.periods[k].prev, k - 1) << c.name;
    }
    EXPECT_EQ(Written(days), expected) << c.name;
  }
}

TEST(CalendarDaysTest, ARowCoversEachOfItsDays) {
  // Monday to Wednesday, 08:00 to 17:00: one period per day.
  CalendarDays days;
  days.AddPeriod(Period(Day(2026, 3, 2), 800, Day(2026, 3, 4), 1700));
  EXPECT_EQ(Written(days), (std::vector<std::string>{"2026-03-02 08:00:00-2026-03-02 17:00:00",
                                                     "2026-03-03 08:00:00-2026-03-03 17:00:00",
                                                     "2026-03-04 08:00:00-2026-03-04 17:00:00"}));
  // The availability rows are the same days, unmerged, with their own times.
  std::vector<std::string> avail;
  ExpandAvailability(Period(Day(2026, 3, 2), 800, Day(2026, 3, 3), 2400), [&](const DayPeriod& p) {
    avail.push_back(p.sttm.ToIso() + "-" + p.entm.ToIso());
  });
  EXPECT_EQ(avail, (std::vector<std::string>{"2026-03-02 08:00:00-2026-03-03 00:00:00",
                                             "2026-03-03 08:00:00-2026-03-04 00:00:00"}));
}

TEST(CalendarDaysTest, DaysWaitForEveryWindowThatCanReachThem) {
  CalendarDays days;
  std::vector<std::string> out;
  auto collect = [&](const DayPeriod& p) { out.push_back(p.sttm.ToIso().substr(0, 16)); };
  // First window: a period from the 9th running to the 11th, and one on the 10th.
  days.AddPeriod(Period(Day(2026, 3, 9), 800, Day(2026, 3, 11), 1000));
  days.AddPeriod(Period(Day(2026, 3, 10), 1400, Day(2026, 3, 10), 1500));
  days.InsertInDataBase(Day(2026, 3, 10), collect);  // the window ended on the 10th
  EXPECT_EQ(out, (std::vector<std::string>{"2026-03-09 08:00"}))
      << "the 10th may still get periods of rows starting on the 10th";
  // Second window: a row of the 11th joins the day that the first window's row reached.
  days.AddPeriod(Period(Day(2026, 3, 11), 930, Day(2026, 3, 11), 1200));
  days.AddPeriod(Period(Day(2026, 3, 12), 800, Day(2026, 3, 12), 900));
  days.InsertInDataBase(collect);
  EXPECT_EQ(out,
            (std::vector<std::string>{"2026-03-09 08:00", "2026-03-10 08:00", "2026-03-10 14:00",
                                      "2026-03-11 08:00", "2026-03-12 08:00"}))
      << "the 11th is one merged period, 08:00 to 12:00, written once";
  EXPECT_EQ(days.arraycount(), 0u);
}

// The merged periods of generated calendars against a plain union of intervals per day.
TEST(CalendarDaysTest, MergedPeriodsAreTheUnionOfEachDaysPeriods) {
  std::mt19937 random(20261212);
  for (int calendar = 0; calendar < 300; ++calendar) {
    std::vector<CalendarPeriod> periods;
    int count = std::uniform_int_distribution<int>(1, 40)(random);
    for (int i = 0; i < count; ++i) {
      DateTime first = Day(2026, 1, 1).AddDays(std::uniform_int_distribution<int>(0, 20)(random));
      int length = std::uniform_int_distribution<int>(0, 3)(random) == 0
                       ? std::uniform_int_distribution<int>(1, 3)(random)
                       : 0;
      int s = std::uniform_int_distribution<int>(0, 47)(random) * 30;
      int e = std::uniform_int_distribution<int>(s / 30, 48)(random) * 30;
      auto hhmm = [](int minutes) { return (minutes / 60) * 100 + minutes % 60; };
      periods.push_back(Period(first, hhmm(s), first.AddDays(length), hhmm(e)));
    }
    std::sort(periods.begin(), periods.end(), [](const auto& a, const auto& b) {
      return std::tie(a.stdt, a.sttm) < std::tie(b.stdt, b.sttm);
    });
    // The oracle: each day's intervals, sorted and joined where they overlap or touch.
    std::map<DateTime, std::vector<std::pair<DateTime, DateTime>>> by_day;
    for (const CalendarPeriod& p : periods) {
      for (std::int64_t k = 0; k < GetCount(p.stdt, p.endt); ++k) {
        DateTime date = p.stdt.AddDays(k);
        by_day[date].push_back({PeriodStart(date, p.sttm), PeriodEnd(date, p.entm)});
      }
    }
    std::map<DateTime, std::vector<std::pair<DateTime, DateTime>>> expected;
    for (auto& [date, intervals] : by_day) {
      std::sort(intervals.begin(), intervals.end());
      for (const auto& iv : intervals) {
        auto& merged = expected[date];
        if (!merged.empty() && iv.first <= merged.back().second) {
          merged.back().second = std::max(merged.back().second, iv.second);
        } else {
          merged.push_back(iv);
        }
      }
    }
    // The expansion, fed in windows of five days as the fill reads them.
    CalendarDays days;
    std::map<DateTime, std::vector<std::pair<DateTime, DateTime>>> got;
    std::vector<DateTime> order;
    auto collect = [&](const DayPeriod& p) {
      DateTime date = p.sttm.Date();
      if (order.empty() || order.back() != date) order.push_back(date);
      got[date].push_back({p.sttm, p.entm});
    };
    DateTime window_end = Day(2026, 1, 1);
    for (const CalendarPeriod& p : periods) {
      while (p.stdt >= window_end) {
        days.InsertInDataBase(window_end, collect);
        window_end = window_end.AddDays(5);
      }
      days.AddPeriod(p);
    }
    days.InsertInDataBase(collect);
    ASSERT_EQ(got, expected) << "calendar " << calendar;
    // Each day is written once, days in the order first met (the rows' start dates).
    std::vector<DateTime> unique_order = order;
    std::sort(unique_order.begin(), unique_order.end());
    EXPECT_EQ(std::adjacent_find(unique_order.begin(), unique_order.end()), unique_order.end())
        << "calendar " << calendar << ": a day written in two pieces";
    EXPECT_EQ(order, unique_order) << "calendar " << calendar;
  }
}

}  // namespace
}  // namespace qor::worker::calendar
