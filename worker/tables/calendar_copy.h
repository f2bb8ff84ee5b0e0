// The copy of the calendar periods (tcccp030), which works calendar by calendar: only the
// calendars that local service employees use are read, each with its own list call, and a
// changed-data copy lists a calendar that is new to the local table in full. After a copy the
// derived availability tables are rebuilt from the periods. The descriptor
// (calendar_tables.cpp) names these procedures as the table's own.
#pragma once

#include <span>
#include <string>
#include <utility>

#include "common/date_time.h"
#include "common/variant.h"
#include "worker/tables/copy_context.h"
#include "worker/tables/table_descriptor.h"

namespace qor::worker::tables {

// `CopyCalendarsFull`: nothing at all when no employee has a calendar (no statement, no count,
// no Close: CopyEnd::kStoppedEarly); otherwise the old rows go, the start is stamped once the
// table is open, and each calendar's periods are listed and written in the order of the codes.
// One transaction.
CopyEnd CopyCalendarsFull(CopyContext& job, const TableDescriptor& table,
                          const std::string& local_table, const std::string& bus_component);

// `CopyCalendarsChanged`: per employee calendar, a calendar the local table does not hold
// (`CalendarExists`) is listed in full and its rows counted as inserted; an existing one is read
// from the audit trail with its code as the first of four key parameters, added again to the
// same criteria for each calendar. One transaction.
CopyEnd CopyCalendarsChanged(CopyContext& job, const TableDescriptor& table,
                             const std::string& local_table, const std::string& bus_component);

// `FillTable_tscalender` and `FillTable_tscalenderavail`: rebuild the derived availability
// tables from the copied calendar periods (worker/calendar/calender.h), each in one
// transaction, and write the rows written to the table log. A failure rolls the fill back, is
// written to the table log and raised as a procedure's error (number + 100, source
// "FillTable_tscalender" or "FillTable_tscalenderavail").
void FillTable_tscalender(CopyContext& job);
void FillTable_tscalenderavail(CopyContext& job);

// Rebuilds the two derived availability tables from the copied periods, tscalender first.
void RebuildCalendarTables(CopyContext& job, const TableDescriptor& table,
                           const std::string& local_table, const std::string& bus_component);

// The range of start dates that both copies read, as the texts sent to the ERP: from 60 days
// before `today` to the same month and day of 2038 (29 February 2038 sent as built). The full
// copy writes month and day without leading zeros ("2001-1-4"), the changed-data copy with two
// digits ("2001-01-04").
std::pair<std::string, std::string> CalendarDateTexts(const DateTime& today, bool two_digits);

// The computed columns of `FillCalendarsRow`, from the values assigned in the filler's order
// (ccal, ract, stdt, sttm, endt, entm, ...): the start date-time (`ustm`), the end date-time
// (`uftm`, an hour of 24 being midnight of the next day) and the duration text (`ahrs`: the
// hours and minutes of the difference's time of day, " Hours ", " Minutes"; a difference of a
// day or more keeps only its time of day). Null when a value they need is Null.
Variant CalendarStart(std::span<const Variant> assigned);
Variant CalendarEnd(std::span<const Variant> assigned);
Variant CalendarDuration(std::span<const Variant> assigned);

}  // namespace qor::worker::tables
