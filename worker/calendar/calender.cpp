#include "worker/calendar/calender.h"

#include <memory>

#include "common/error.h"
#include "localdb/bulk_inserter.h"

namespace qor::worker::calendar {
namespace {

constexpr const char* kEmployeeCalendars =
    "select DISTINCT tsmdm140.ccal from tsmdm140 WHERE tsmdm140.ccal <> ''";
constexpr std::size_t kBatchRows = 10000;

// A value of a tcccp030 row that the expansion needs; a Null one is an error naming the
// row, so that the fill stops (and its transaction rolls back) rather than writing half a
// calendar.
const Variant& Required(const std::vector<Variant>& row, std::size_t column, const char* what) {
  if (row[column].IsNull()) {
    throw Error(kInvalidUseOfNull, "clsCalender",
                "Invalid use of Null: the period of calendar '" + row[0].ToText() +
                    "', availability type '" + row[1].ToText() + "' starting " + row[2].ToText() +
                    " " + row[3].ToText() + " has no " + what);
  }
  return row[column];
}

// A row of "ccal, ract, stdt, sttm, endt, entm".
CalendarPeriod PeriodOf(const std::vector<Variant>& row) {
  return {row[0].ToText(),
          row[1].ToText(),
          Required(row, 2, "start date").ToDateTime(),
          static_cast<std::int32_t>(Required(row, 3, "start time").ToInteger()),
          Required(row, 4, "end date").ToDateTime(),
          static_cast<std::int32_t>(Required(row, 5, "end time").ToInteger())};
}

}  // namespace

void getEmployeeCalenderList(localdb::Connection& connection, std::vector<std::string>& codes) {
  try {
    for (const auto& row : connection.Query(kEmployeeCalendars)) codes.push_back(row[0].ToText());
  } catch (const Error&) {
    // The calendar copy goes on with the codes read, as its design asks.
  }
}

void clsCalender::getCalender() {
  CalendarCodes.clear();
  for (const auto& row : DBConnection.Query(kEmployeeCalendars)) {
    CalendarCodes.push_back(row[0].ToText());
  }
  calcount = static_cast<std::int32_t>(CalendarCodes.size());
}

void clsCalender::deletecalender() {
  DBConnection.SetCommandTimeout(150);
  DBConnection.Execute("delete from tscalender where tscalender.ccal = ?", {Calcode});
}

void clsCalender::deletetscalenderavail() {
  DBConnection.SetCommandTimeout(150);
  DBConnection.Execute("delete from tscalenderavail");
}

bool clsCalender::GetFirstYearofCalcode() {
  if (Calcode.find_first_not_of(' ') == std::string::npos) return false;
  auto rows = DBConnection.Query(
      "select min(tcccp030.stdt), max(tcccp030.stdt) from tcccp030 where tcccp030.ccal = ?",
      {Calcode});
  if (rows.empty() || rows[0][0].IsNull()) return false;
  Mindate = rows[0][0].ToDateTime().AddDays(-1);
  Maxdate = rows[0][1].ToDateTime();
  return true;
}

void clsCalender::IncrementDate() {
  startdate = seledate;
  seledate = seledate.AddDays(kWindowDays);
  enddate = seledate;
}

std::vector<CalendarPeriod> clsCalender::GetRecords() {
  auto rows = DBConnection.Query(
      "select ccal, ract, stdt, sttm, endt, entm from tcccp030 where tcccp030.ccal = ? "
      "and tcccp030.stdt > ? and tcccp030.stdt <= ? order by tcccp030.stdt, tcccp030.sttm",
      {Calcode, startdate, enddate});
  std::vector<CalendarPeriod> periods;
  periods.reserve(rows.size());
  for (const auto& row : rows) periods.push_back(PeriodOf(row));
  return periods;
}

// Every window up to the calendar's latest start date is read, also after a window without
// any: a calendar with a gap of more than a window keeps its later periods.
void clsCalender::mainfunction() {
  if (!GetFirstYearofCalcode()) return;
  auto inserter = localdb::MakeBulkInserter(DBConnection, "tscalender", {"ccal", "sttm", "entm"});
  auto write = [&](const DayPeriod& p) {
    std::vector<Variant> row = {Calcode, p.sttm, p.entm};
    inserter->Add(row);
    ++rows_written_;
  };
  CalendarDays days;
  initialize();
  IncrementDate();
  while (startdate < Maxdate) {
    for (const CalendarPeriod& period : GetRecords()) days.AddPeriod(period);
    // Days before the window's end are complete: later windows start after it.
    days.InsertInDataBase(enddate, write);
    IncrementDate();
  }
  days.InsertInDataBase(write);
  inserter->Flush();
}

long long clsCalender::Startprocess() {
  rows_written_ = 0;
  getCalender();
  for (const std::string& code : CalendarCodes) {
    Calcode = code;
    deletecalender();
    mainfunction();
  }
  return rows_written_;
}

long long clsCalender::Startprocess2() {
  rows_written_ = 0;
  deletetscalenderavail();
  auto inserter =
      localdb::MakeBulkInserter(DBConnection, "tscalenderavail", {"ccal", "ract", "sttm", "entm"});
  // Read in batches by the table's key, so that memory holds one batch, not the table.
  std::vector<Variant> after;
  while (true) {
    std::string sql = "select ccal, ract, stdt, sttm, endt, entm from tcccp030";
    if (!after.empty()) sql += " where (ccal, ract, stdt, sttm) > (?, ?, ?, ?)";
    sql += " order by ccal, ract, stdt, sttm limit " + std::to_string(kBatchRows);
    auto rows = DBConnection.Query(sql, after);
    for (const auto& row : rows) {
      CalendarPeriod period = PeriodOf(row);
      ExpandAvailability(period, [&](const DayPeriod& p) {
        std::vector<Variant> out = {period.ccal, period.ract, p.sttm, p.entm};
        inserter->Add(out);
        ++rows_written_;
      });
    }
    if (rows.size() < kBatchRows) break;
    after = {rows.back()[0], rows.back()[1], rows.back()[2], rows.back()[3]};
  }
  inserter->Flush();
  return rows_written_;
}

}  // namespace qor::worker::calendar
