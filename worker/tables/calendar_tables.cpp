// The calendar periods (tcccp030).
#include "worker/tables/calendar_copy.h"
#include "worker/tables/table_catalogue.h"

namespace qor::worker::tables {
namespace {

const TableDescriptor& Calendars() {
  // Delete and select clauses alike: the start time is a number, the start date a date-time.
  static const std::vector<KeyColumn> key = {{"ccal", "getCalendar"},
                                             {"ract", "getavailabilityType"},
                                             {"stdt", "getStartDate", KeyKind::kDateTime},
                                             {"sttm", "getStartTime", KeyKind::kNumber}};
  static const TableDescriptor d{
      .table = "tcccp030",
      .dispatch = "CopyCalendars",
      .manager_class = "Calendars.CalendarManager",
      .object_class = "Calendars.ActualCalendar",
      // Per calendar: code, code, "", nine Z, the from and to date texts, 0, 2400; the first
      // two and the dates are filled in by the copies.
      .list = {"listActualCalendar", {"", "", "", Zs(9), "", "", 0, 2400}},
      .full_copy = {"CopyCalendarsFull", "Copy Calenders",
                    " Copy of Calenders from Tarvik to Local DB failed"},
      .changed_copy = {"CopyCalendarsChanged", "Copy Calenders - Only Changed",
                       " Copy of Calenders from Tarvik to Local DB failed"},
      // The calendar's code and the date texts are set per calendar by the changed-data copy.
      .key_parameters = {{"ccal", "", ""},
                         {"ract", "", Zs(9)},
                         {"stdt", "", ""},
                         {"sttm", "0000", "2400"}},
      .output_fields = {"ccal", "ract", "stdt", "sttm", "endt", "entm", "cutm", "ccap"},
      .delete_key = key,
      .select_key = key,
      .fill_row = {"FillCalendarsRow",
                   {{"ccal", "getCalendar"},
                    {"ract", "getavailabilityType"},
                    {"stdt", "getStartDate"},
                    {"sttm", "getStartTime"},
                    {"endt", "getEndDate"},
                    {"entm", "getEndTime"},
                    {"cutm", "getCumulativeTime"},
                    {"ccap", "getCumulativeCapacity"}},
                   {{"ustm", CalendarStart}, {"uftm", CalendarEnd}, {"ahrs", CalendarDuration}}},
      .own_full_copy = CopyCalendarsFull,
      .own_changed_copy = CopyCalendarsChanged,
      .after_copy = RebuildCalendarTables,
  };
  return d;
}

}  // namespace

std::vector<const TableDescriptor*> CalendarTables() { return {&Calendars()}; }

}  // namespace qor::worker::tables
