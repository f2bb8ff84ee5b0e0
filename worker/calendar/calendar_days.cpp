#include "worker/calendar/calendar_days.h"

#include <algorithm>

namespace qor::worker::calendar {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days since 1899-12-30 of the date-time's day.
std::int64_t DayNumber(const DateTime& t) { return FloorDiv(t.seconds(), kSecondsPerDay); }

DateTime AtTime(const DateTime& date, std::int64_t hours, std::int64_t minutes) {
  return date.Date().AddSeconds(hours * 3600 + minutes * 60);
}

// The HHMM time with its minutes carried into the hours (1260 is 1300), so that HHMM times
// compare as the times of day they stand for.
std::int32_t CarriedStart(std::int32_t hhmm) {
  std::int64_t h = FloorDiv(hhmm, 100);
  std::int64_t minutes = h * 60 + (hhmm - 100 * h);
  return static_cast<std::int32_t>(FloorDiv(minutes, 60) * 100 +
                                   (minutes - FloorDiv(minutes, 60) * 60));
}

// The same for an end, where an hour of 24 is the end of the day whatever its minutes.
std::int32_t CarriedEnd(std::int32_t hhmm) {
  return FloorDiv(hhmm, 100) == 24 ? 2400 : CarriedStart(hhmm);
}

}  // namespace

DateTime PeriodStart(const DateTime& date, std::int32_t hhmm) {
  std::int64_t h = FloorDiv(hhmm, 100);
  return AtTime(date, h, hhmm - 100 * h);
}

DateTime PeriodEnd(const DateTime& date, std::int32_t hhmm) {
  std::int64_t h = FloorDiv(hhmm, 100);
  if (h == 24) return date.Date().AddDays(1);
  return AtTime(date, h, hhmm - 100 * h);
}

std::int64_t GetCount(const DateTime& st, const DateTime& et) {
  return DayNumber(et) - DayNumber(st) + 1;
}

void ExpandAvailability(const CalendarPeriod& period,
                        const std::function<void(const DayPeriod&)>& out) {
  std::int64_t n = GetCount(period.stdt, period.endt);
  for (std::int64_t k = 0; k < n; ++k) {
    DateTime date = period.stdt.Date().AddDays(k);
    out({PeriodStart(date, period.sttm), PeriodEnd(date, period.entm)});
  }
}

void CalendarDays::AddPeriod(const CalendarPeriod& period) {
  std::int32_t stime = CarriedStart(period.sttm);
  std::int32_t etime = CarriedEnd(period.entm);
  std::int64_t n = GetCount(period.stdt, period.endt);
  for (std::int64_t k = 0; k < n; ++k) {
    CivilTime c = period.stdt.Date().AddDays(k).ToCivil();
    std::size_t pos = 0;
    if (Present_in_Main_Array(c.day, c.month, c.year, pos)) {
      CheckSubAndInsertModify(pos, stime, etime);
      ReallignSubArray(pos);
    } else {
      InsertInMainArray(c.day, c.month, c.year, stime, etime);
    }
  }
}

bool CalendarDays::Present_in_Main_Array(int day, int month, int year, std::size_t& pos) const {
  auto it = index_.find(DaysFromCivil(year, month, day));
  if (it == index_.end()) return false;
  pos = it->second - first_sequence_;
  return true;
}

void CalendarDays::InsertInMainArray(int day, int month, int year, std::int32_t stime,
                                     std::int32_t etime) {
  DayEntry e;
  e.day = static_cast<std::int16_t>(day);
  e.month = static_cast<std::int16_t>(month);
  e.year = static_cast<std::int16_t>(year);
  e.head = 0;
  e.periods.push_back({stime, etime, -1, -1});
  e.periodCount = 1;
  index_[DaysFromCivil(year, month, day)] = first_sequence_ + DayEntries.size();
  DayEntries.push_back(std::move(e));
}

// The day's periods are kept sorted by start, none overlapping or touching another; a new
// period swallows every period it overlaps or touches and takes their union.
void CalendarDays::CheckSubAndInsertModify(std::size_t pos, std::int32_t stime,
                                           std::int32_t etime) {
  DayEntry& e = DayEntries.at(pos);
  std::vector<PeriodSlot>& slots = e.periods;
  if (etime < stime) {
    // Nothing to join with: keep it where its start puts it.
    auto at = std::upper_bound(slots.begin(), slots.end(), stime,
                               [](std::int32_t t, const PeriodSlot& s) { return t < s.stime; });
    slots.insert(at, {stime, etime, -1, -1});
  } else {
    // The first slot that could join: one that ends at or after the new start.
    auto first = std::find_if(slots.begin(), slots.end(), [&](const PeriodSlot& s) {
      return s.etime >= s.stime && s.etime >= stime;
    });
    auto last = first;
    std::int32_t start = stime;
    std::int32_t end = etime;
    while (last != slots.end() && last->stime <= end) {
      if (last->etime >= last->stime) {
        start = std::min(start, last->stime);
        end = std::max(end, last->etime);
      }
      ++last;
    }
    // Inverted slots inside the joined range stay as they are, after it.
    std::vector<PeriodSlot> kept;
    for (auto it = first; it != last; ++it) {
      if (it->etime < it->stime) kept.push_back(*it);
    }
    auto at = slots.erase(first, last);
    at = slots.insert(at, {start, end, -1, -1});
    slots.insert(at + 1, kept.begin(), kept.end());
  }
  e.periodCount = static_cast<std::int32_t>(slots.size());
}

void CalendarDays::ReallignSubArray(std::size_t pos) {
  DayEntry& e = DayEntries.at(pos);
  std::int32_t n = static_cast<std::int32_t>(e.periods.size());
  for (std::int32_t k = 0; k < n; ++k) {
    e.periods[k].prev = k - 1;
    e.periods[k].next = k + 1 < n ? k + 1 : -1;
  }
  e.head = n > 0 ? 0 : -1;
  e.periodCount = n;
}

void CalendarDays::InsertInDataBase(const std::function<void(const DayPeriod&)>& out) {
  InsertInDataBase(DateTime::FromSeconds(INT64_MAX / 2), out);
}

void CalendarDays::InsertInDataBase(const DateTime& before,
                                    const std::function<void(const DayPeriod&)>& out) {
  std::int64_t limit = DayNumber(before);
  while (!DayEntries.empty()) {
    const DayEntry& e = DayEntries.front();
    std::int64_t day = DaysFromCivil(e.year, e.month, e.day);
    if (day - DaysFromCivil(1899, 12, 30) >= limit) break;
    DateTime date = DateTime::FromCivil(e.year, e.month, e.day);
    for (std::int32_t s = e.head; s >= 0; s = e.periods[s].next) {
      out({PeriodStart(date, e.periods[s].stime), PeriodEnd(date, e.periods[s].etime)});
    }
    index_.erase(day);
    DayEntries.pop_front();
    ++first_sequence_;
  }
}

}  // namespace qor::worker::calendar
