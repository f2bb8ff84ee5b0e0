// The calendar expansion: the periods of a calendar (rows of tcccp030) in, the periods of
// availability per calendar day out. No database and no ERP here: clsCalender (calender.h)
// reads the periods window by window and writes what comes out.
//
// Times of day are HHMM times: hours * 100 + minutes, 800 is 08:00, 2400 the end of the day.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/date_time.h"

namespace qor::worker::calendar {

// One period of a calendar as tcccp030 holds it: from `sttm` on every day from `stdt` to
// `endt` (both included) until `entm` on that day.
struct CalendarPeriod {
  std::string ccal;
  std::string ract;
  DateTime stdt;  // the first day (its time of day is ignored)
  std::int32_t sttm = 0;
  DateTime endt;  // the last day
  std::int32_t entm = 0;
};

// A period of one day as date-times, and the calendar (and availability type) it belongs to.
struct DayPeriod {
  DateTime sttm;
  DateTime entm;
};

// The date-time of `date`'s day at the HHMM time `hhmm`: h = hhmm / 100 (rounded down), m =
// hhmm - 100 * h; minutes of 60 or more carry into the hours.
DateTime PeriodStart(const DateTime& date, std::int32_t hhmm);
// As PeriodStart, except that an hour of 24 ends the day: midnight at the start of the next.
DateTime PeriodEnd(const DateTime& date, std::int32_t hhmm);
// `GetCount`: the days from `st`'s date to `et`'s date, both included (0 or less when `et`
// lies before `st`).
std::int64_t GetCount(const DateTime& st, const DateTime& et);

// `tscalenderavail`: one period per day that the row covers, with its own times, unmerged.
// Calls `out` once per day, in date order.
void ExpandAvailability(const CalendarPeriod& period,
                        const std::function<void(const DayPeriod&)>& out);

// `PeriodSlot`: one merged period of a day, linked in time order.
struct PeriodSlot {
  std::int32_t stime = 0;
  std::int32_t etime = 0;
  std::int32_t next = -1;  // index of the following period, -1 none
  std::int32_t prev = -1;  // index of the preceding period, -1 none
};

// `DayEntry`: a calendar day and its merged periods. Its slots always lie in list order (slot
// 0 is the head, slot k links to k + 1), sorted by start, and no two overlap or touch. Their
// HHMM times have their minutes carried into the hours (1260 is held as 1300, an end of 2430
// as 2400), so that they compare as the times they stand for.
struct DayEntry {
  std::int16_t day = 0;
  std::int16_t year = 0;
  std::int16_t month = 0;
  std::int32_t head = -1;
  std::vector<PeriodSlot> periods;
  std::int32_t periodCount = 0;
};

// The days of one calendar being expanded, in the order they were first met. Periods are
// added in the order of their first day (then start time), as the windows give them; a day
// whose date has been passed by every window can be written out and forgotten, so memory
// holds the days of about one window, not of the whole calendar.
//
// Each day's periods are exactly the union of the periods added for it: overlapping and
// touching periods are joined, whichever window and availability type they came from. A
// period that ends before it starts (entm < sttm) covers nothing that could be joined; it is
// kept as a period of its own, as it was given.
class CalendarDays {
 public:
  // `process` for one row: adds the row's period to every day it covers.
  void AddPeriod(const CalendarPeriod& period);

  // `InsertInDataBase`: hands the periods of the days before `before` (by date) to `out`, in
  // the order the days were first met and, within a day, in time order, and forgets them.
  // Days met earlier than a day still open wait for it, so that the order holds across
  // windows. Called with no bound, every day goes.
  void InsertInDataBase(const std::function<void(const DayPeriod&)>& out);
  void InsertInDataBase(const DateTime& before, const std::function<void(const DayPeriod&)>& out);

  // The days held (written out ones are gone).
  std::size_t arraycount() const { return DayEntries.size(); }
  const DayEntry& entry(std::size_t pos) const { return DayEntries.at(pos); }

  // The steps of AddPeriod, each by its own name.
  // Whether the day is held; sets `pos` to its index when it is. The lookup is by date, not a
  // search.
  bool Present_in_Main_Array(int day, int month, int year, std::size_t& pos) const;
  // Adds a new day with one period.
  void InsertInMainArray(int day, int month, int year, std::int32_t stime, std::int32_t etime);
  // Joins a period into the day at `pos`.
  void CheckSubAndInsertModify(std::size_t pos, std::int32_t stime, std::int32_t etime);
  // Links the day's slots in list order (slot k to k + 1).
  void ReallignSubArray(std::size_t pos);

 private:
  std::deque<DayEntry> DayEntries;
  // Day number (days since 1970) -> sequence number of its entry; the entry's index is the
  // sequence number minus first_sequence_.
  std::unordered_map<std::int64_t, std::size_t> index_;
  std::size_t first_sequence_ = 0;
};

}  // namespace qor::worker::calendar
