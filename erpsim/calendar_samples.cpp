// The calendar periods (tcccp030).
#include "erpsim/sample_table.h"

namespace qor::erp {
namespace {

// The periods that `create` writes cover kCalendarDays days from kCalendarDaysBefore days before
// today.
constexpr int kCalendarDaysBefore = 75;
constexpr int kCalendarDays = 120;
constexpr int kSlotsPerDay = 4;
// Calendars of the gap shape have no periods for this many days after their 40th day.
constexpr int kCalendarGapDays = 160;
// Days past kCalendarDays whose periods `change` may add.
constexpr int kCalendarDaysToAdd = 4000;

// Calendars 0 to calendars - 1 are the employees' (SampleScale::Calendar); the last one,
// calendars, no employee uses. Every day has four periods: 08:00-12:00 and 12:00-17:00 of work,
// which touch; 10:00-14:00 of overtime, which overlaps both; standby from 18:00 to the end of
// the day. The shape of a calendar (its number modulo 4) varies this: shape 1 lets its morning
// run over up to three days, shape 2 has a gap of kCalendarGapDays after its 40th day, and
// shape 3 starts its overtime at 06:00, ending where the morning begins.
void CalendarsRow(const SampleScale& s, long long i, Generator& g, RowBuilder& r) {
  long long cal = i % (s.calendars + 1);
  long long rest = i / (s.calendars + 1);
  long long slot = rest % kSlotsPerDay;
  long long day = rest / kSlotsPerDay;
  int shape = static_cast<int>(cal % 4);
  long long offset = shape == 2 && day >= 40 ? day + kCalendarGapDays : day;
  DateTime date = s.today.AddDays(offset - kCalendarDaysBefore);
  static const char* const kTypes[] = {kAvailabilityTypes[0], kAvailabilityTypes[0],
                                       kAvailabilityTypes[1], kAvailabilityTypes[2]};
  static const int kStarts[] = {800, 1200, 1000, 1800};
  static const int kEnds[] = {1200, 1700, 1400, 2400};
  int start = shape == 3 && slot == 2 ? 600 : kStarts[slot];
  int end = shape == 3 && slot == 2 ? 800 : kEnds[slot];
  long long days = shape == 1 && slot == 0 ? day % 3 : 0;
  r.Set("ccal", Format("CAL%04lld", cal))
      .Set("ract", kTypes[slot])
      .Set("stdt", date)
      .Set("sttm", start)
      .Set("endt", date.AddDays(days))
      .Set("entm", end)
      .Set("cutm", static_cast<double>((day * kSlotsPerDay + slot) * 240))
      .Set("ccap", OrNull(g.Chance(20), g.Amount(0, 100)));
}

}  // namespace

std::vector<SampleTable> CalendarSamples() {
  return {
      {.table = "tcccp030",
       .count =
           [](const SampleScale& s) { return (s.calendars + 1) * kCalendarDays * kSlotsPerDay; },
       .capacity =
           [](const SampleScale& s) {
             return (s.calendars + 1) * kSlotsPerDay * (kCalendarDays + kCalendarDaysToAdd);
           },
       .row = CalendarsRow,
       // A period's dates and times follow from its key; only its totals change.
       .updatable = {"cutm", "ccap"},
       .keys_changeable = false},
  };
}

}  // namespace qor::erp
