#include "worker/tables/calendar_copy.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "erp/audit.h"
#include "worker/calendar/calendar_days.h"
#include "worker/calendar/calender.h"
#include "worker/tables/conversions.h"
#include "worker/tables/copy_steps.h"
#include "worker/tables/row_filler.h"

namespace qor::worker::tables {
namespace {

// Positions in FillCalendarsRow's columns.
constexpr std::size_t kStartDate = 2, kStartTime = 3, kEndDate = 4, kEndTime = 5;
// Positions in the list call's arguments.
constexpr std::size_t kFirstCode = 0, kLastCode = 1, kFromDate = 4, kToDate = 5;

std::string DateText(int year, int month, int day, bool two_digits) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, two_digits ? "%d-%02d-%02d" : "%d-%d-%d", year, month, day);
  return buffer;
}

// The employee calendars, as both copies fetch them.
std::vector<std::string> EmployeeCalendars(CopyContext& job) {
  std::vector<std::string> codes;
  calendar::getEmployeeCalenderList(job.Connection(), codes);
  return codes;
}

// The table's list call for one calendar.
erp::Value ListCalendar(erp::Object& manager, const TableDescriptor& table, const std::string& code,
                        const std::pair<std::string, std::string>& dates) {
  std::vector<erp::Value> args = table.list.args;
  args[kFirstCode] = code;
  args[kLastCode] = code;
  args[kFromDate] = dates.first;
  args[kToDate] = dates.second;
  return manager.Call(table.list.method, args);
}

// `CalendarExists`: whether the local calendar table holds periods of the calendar.
bool CalendarExists(CopyContext& job, const std::string& code) {
  return !job.Connection().Query("select ccal from tcccp030 where ccal = ?", {code}).empty();
}

std::string WholeNumberText(std::int64_t n) { return std::to_string(n); }

}  // namespace

std::pair<std::string, std::string> CalendarDateTexts(const DateTime& today, bool two_digits) {
  CivilTime from = today.Date().AddDays(-60).ToCivil();
  CivilTime now = today.ToCivil();
  return {DateText(from.year, from.month, from.day, two_digits),
          DateText(2038, now.month, now.day, two_digits)};
}

Variant CalendarStart(std::span<const Variant> assigned) {
  const Variant& date = assigned[kStartDate];
  const Variant& time = assigned[kStartTime];
  if (date.IsNull() || time.IsNull()) return Variant();
  return calendar::PeriodStart(date.ToDateTime(), static_cast<std::int32_t>(time.ToInteger()));
}

Variant CalendarEnd(std::span<const Variant> assigned) {
  const Variant& date = assigned[kEndDate];
  const Variant& time = assigned[kEndTime];
  if (date.IsNull() || time.IsNull()) return Variant();
  return calendar::PeriodEnd(date.ToDateTime(), static_cast<std::int32_t>(time.ToInteger()));
}

Variant CalendarDuration(std::span<const Variant> assigned) {
  Variant start = CalendarStart(assigned);
  Variant end = CalendarEnd(assigned);
  if (start.IsNull() || end.IsNull()) return Variant();
  // The time of day of the difference: a negative one reads, as a date-time value does, with
  // its time of day counted away from zero.
  std::int64_t seconds = std::llabs(end.ToDateTime().seconds() - start.ToDateTime().seconds());
  std::int64_t of_day = seconds % 86400;
  return Variant(WholeNumberText(of_day / 3600) + " Hours " + WholeNumberText(of_day % 3600 / 60) +
                 " Minutes");
}

CopyEnd CopyCalendarsFull(CopyContext& job, const TableDescriptor& table,
                          const std::string& local_table, const std::string& bus_component) {
  CopyCounts& counts = job.Counts();
  counts.inserted = 0;
  erp::ObjectPtr manager;
  try {
    manager = job.Erp().Create(table.manager_class);
    manager->Call("initialize", {bus_component});
    auto dates = CalendarDateTexts(DateTime::Now(), false);
    std::vector<std::string> codes = EmployeeCalendars(job);
    // Without an employee calendar the copy ends here: the table, its stamp and the log stay
    // as they were, and the manager is left open.
    if (codes.empty()) return CopyEnd::kStoppedEarly;
    auto load = BeginRowLoad(job, table, local_table);
    DateTime start = DateTime::Now();
    LoadRows(*load, [&](RowBatcher& rows) {
      for (const std::string& code : codes) {
        erp::Value list = ListCalendar(*manager, table, code, dates);
        if (list.IsNull()) continue;
        FillListedElements(job, table, *list.object(), rows);
      }
    });
    CommitRowLoad(job, *load, local_table, start);
    job.LogCopyCounts(local_table, counts.inserted, 0, 0);
    manager->Call("Close");
    return CopyEnd::kCopied;
  } catch (...) {
    FailCopy(job, table.full_copy, manager);
  }
}

CopyEnd CopyCalendarsChanged(CopyContext& job, const TableDescriptor& table,
                             const std::string& local_table, const std::string& bus_component) {
  CopyCounts& counts = job.Counts();
  counts.Reset();
  try {
    AuditReading audit = StartAuditReading(job, table, local_table, bus_component);
    const std::vector<erp::ObjectPtr>& parameters = audit.parameters;
    auto dates = CalendarDateTexts(DateTime::Now(), true);
    // The three ranges that do not depend on the calendar are set once; the calendar's code
    // goes into the first parameter for each calendar.
    for (std::size_t i = 1; i < table.key_parameters.size(); ++i) {
      const KeyParameter& p = table.key_parameters[i];
      bool dates_range = p.field == "stdt";
      parameters[i]->Call("setFieldName", {std::string(p.field)});
      parameters[i]->Call("setFrom", {dates_range ? dates.first : std::string(p.from)});
      parameters[i]->Call("setTo", {dates_range ? dates.second : std::string(p.to)});
    }
    for (std::string_view field : table.output_fields) {
      audit.criteria->Call("addOutputField", {std::string(field)});
    }
    std::vector<std::string> codes = EmployeeCalendars(job);

    RowChanges rows = BeginRowChanges(job, table, local_table);
    for (const std::string& code : codes) {
      if (!CalendarExists(job, code)) {
        // New to the local table: listed and written in full, at once, so that a later
        // calendar's changes find these rows.
        erp::Value list = ListCalendar(*audit.manager, table, code, dates);
        if (list.IsNull()) continue;
        InsertListedElements(job, table, *list.object(), rows);
        continue;
      }
      parameters[0]->Call("setFieldName", {std::string(table.key_parameters[0].field)});
      parameters[0]->Call("setFrom", {code});
      parameters[0]->Call("setTo", {code});
      for (const erp::ObjectPtr& p : parameters) audit.criteria->Call("addParameter", {p});
      audit.reader->Call("initialize", {audit.manager, audit.object, audit.criteria});
      ApplyChanges(job, table, rows, *audit.manager, *audit.reader, *audit.status);
    }
    CommitRowChanges(job, rows, local_table, JavaDateToDate(*audit.end));
    job.LogCopyCounts(local_table, counts.inserted, counts.updated, counts.deleted);
    return CopyEnd::kCopied;
  } catch (...) {
    FailCopy(job, table.changed_copy);
  }
}

void FillTable_tscalender(CopyContext& job) {
  try {
    // The claim is checked inside the load's last step, which replaces the rows.
    long long rows =
        calendar::clsCalender(job.Connection())
            .Startprocess(localdb::AccessPathFromEnvironment(),
                          [&](localdb::Executor& database) { job.CheckClaim(database); });
    job.LogCopyCounts("tscalender", static_cast<std::int32_t>(rows), 0, 0);
  } catch (...) {
    throw job.LoggedAndRaised("FillTable_tscalender", " Filling tscalender table failed");
  }
}

void FillTable_tscalenderavail(CopyContext& job) {
  try {
    // The claim is checked inside the load's last step, which replaces the rows.
    long long rows =
        calendar::clsCalender(job.Connection())
            .Startprocess2(localdb::AccessPathFromEnvironment(),
                           [&](localdb::Executor& database) { job.CheckClaim(database); });
    job.LogCopyCounts("tscalenderavail", static_cast<std::int32_t>(rows), 0, 0);
  } catch (...) {
    throw job.LoggedAndRaised("FillTable_tscalenderavail", " Filling tscalenderavail table failed");
  }
}

void RebuildCalendarTables(CopyContext& job, const TableDescriptor&, const std::string&,
                           const std::string&) {
  FillTable_tscalender(job);
  FillTable_tscalenderavail(job);
}

}  // namespace qor::worker::tables
