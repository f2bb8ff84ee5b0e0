#include "worker/calendar/calender.h"

#include <memory>

#include "common/error.h"
#include "localdb/statement.h"

namespace qor::worker::calendar {
namespace {

constexpr const char* kEmployeeCalendars =
    "select DISTINCT tsmdm140.ccal from tsmdm140 WHERE tsmdm140.ccal <> ''";
constexpr std::size_t kBatchRows = 10000;

// A period from "stdt, sttm, endt, entm" at `first` in `row`. A Null among them is an error
// naming the period, so that the fill stops (and its transaction rolls back) rather than
// writing half a calendar.
CalendarPeriod PeriodOf(std::string ccal, std::string ract, const std::vector<Variant>& row,
                        std::size_t first) {
  auto required = [&](std::size_t k, const char* what) -> const Variant& {
    if (row[first + k].IsNull()) {
      throw Error(kInvalidUseOfNull, "clsCalender",
                  "Invalid use of Null: the period of calendar '" + ccal + "' starting " +
                      row[first].ToText() + " " + row[first + 1].ToText() + " has no " + what);
    }
    return row[first + k];
  };
  CalendarPeriod p;
  p.stdt = required(0, "start date").ToDateTime();
  p.sttm = static_cast<std::int32_t>(required(1, "start time").ToInteger());
  p.endt = required(2, "end date").ToDateTime();
  p.entm = static_cast<std::int32_t>(required(3, "end time").ToInteger());
  p.ccal = std::move(ccal);
  p.ract = std::move(ract);
  return p;
}

}  // namespace

void getEmployeeCalenderList(localdb::Connection& connection, std::vector<std::string>& codes) {
  try {
    for (const auto& row : connection.Query(kEmployeeCalendars)) codes.push_back(row[0].ToText());
  } catch (const Error&) {
    // A failed read is no failure of the calendar copy: it goes on with the codes read.
  }
}

void clsCalender::getCalender() {
  CalendarCodes.clear();
  for (const auto& row : DBConnection.Query(kEmployeeCalendars)) {
    CalendarCodes.push_back(row[0].ToText());
  }
  calcount = static_cast<std::int32_t>(CalendarCodes.size());
}

localdb::ReplacedRows clsCalender::deletecalender() const {
  localdb::ReplacedRows rows{"ccal", {}};
  for (const std::string& code : CalendarCodes) rows.values.emplace_back(code);
  return rows;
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
  // One prepared statement serves every window of every calendar: on a database server each
  // new statement costs round trips.
  if (!window_query_) {
    window_query_ = std::make_unique<localdb::Statement>(DBConnection);
    window_query_->Prepare(
        "select stdt, sttm, endt, entm from tcccp030 where tcccp030.ccal = ? "
        "and tcccp030.stdt > ? and tcccp030.stdt <= ? order by tcccp030.stdt, tcccp030.sttm");
  }
  std::vector<Variant> bounds = {Calcode, startdate, enddate};
  window_query_->Bind(bounds);
  window_query_->Execute();
  std::vector<CalendarPeriod> periods;
  // The availability type plays no part in the merged periods.
  while (window_query_->Fetch()) {
    periods.push_back(PeriodOf(Calcode, "", window_query_->CurrentRow(), 0));
  }
  window_query_->CloseCursor();
  return periods;
}

// Every window up to the calendar's latest start date is read, also after a window without
// any: a calendar with a gap of more than a window keeps its later periods.
void clsCalender::mainfunction() {
  if (!GetFirstYearofCalcode()) return;
  auto write = [&](const DayPeriod& p) {
    std::vector<Variant> row = {Calcode, p.sttm, p.entm};
    calender_rows_->Add(row);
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
}

long long clsCalender::Startprocess(localdb::AccessPath path,
                                    const std::function<void(localdb::Executor&)>& finish) {
  rows_written_ = 0;
  getCalender();
  DBConnection.SetCommandTimeout(150);
  auto load = localdb::BeginTableLoad(DBConnection, "tscalender", {"ccal", "sttm", "entm"}, path,
                                      deletecalender());
  calender_rows_ = load.get();
  try {
    for (const std::string& code : CalendarCodes) {
      Calcode = code;
      mainfunction();
    }
  } catch (...) {
    calender_rows_ = nullptr;
    throw;
  }
  calender_rows_ = nullptr;
  load->Commit(finish);
  return rows_written_;
}

long long clsCalender::Startprocess2(localdb::AccessPath path,
                                     const std::function<void(localdb::Executor&)>& finish) {
  rows_written_ = 0;
  DBConnection.SetCommandTimeout(150);
  auto inserter =
      localdb::BeginTableLoad(DBConnection, "tscalenderavail", {"ccal", "ract", "sttm", "entm"},
                              path, deletetscalenderavail());
  // Read in batches by the table's key, so that memory holds one batch, not the table.
  std::vector<Variant> after;
  while (true) {
    std::string sql = "select ccal, ract, stdt, sttm, endt, entm from tcccp030";
    if (!after.empty()) sql += " where (ccal, ract, stdt, sttm) > (?, ?, ?, ?)";
    sql += " order by ccal, ract, stdt, sttm limit " + std::to_string(kBatchRows);
    auto rows = DBConnection.Query(sql, after);
    for (const auto& row : rows) {
      CalendarPeriod period = PeriodOf(row[0].ToText(), row[1].ToText(), row, 2);
      ExpandAvailability(period, [&](const DayPeriod& p) {
        std::vector<Variant> out = {period.ccal, period.ract, p.sttm, p.entm};
        inserter->Add(out);
        ++rows_written_;
      });
    }
    if (rows.size() < kBatchRows) break;
    after = {rows.back()[0], rows.back()[1], rows.back()[2], rows.back()[3]};
  }
  inserter->Commit(finish);
  return rows_written_;
}

}  // namespace qor::worker::calendar
