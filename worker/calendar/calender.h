// `clsCalender`: the calendar codes of the local service employees, and the two fills that
// derive the scheduler's availability tables from the copied calendar periods (tcccp030):
// - tscalender: for each employee calendar, its merged periods per day (CalendarDays);
// - tscalenderavail: for every tcccp030 row, one period per day it covers, unmerged.
//
// Each fill reads on the caller's connection and writes its table in one table load
// (localdb/table_load.h) on the access path it is given: on SQLite the rows gather in the
// load's staging database while tcccp030 is read, and the local database's write lock is held
// only for the last step that replaces them. A failure (a row that cannot be written, a period
// without a date) raises and abandons the load, leaving the table as it was. Values reach SQL
// as bound parameters.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "localdb/access_path.h"
#include "localdb/connection.h"
#include "localdb/statement.h"
#include "localdb/table_load.h"
#include "worker/calendar/calendar_days.h"

namespace qor::worker::calendar {

// `getEmployeeCalenderList`: appends to `codes` the distinct non-empty calendar codes of the
// local service employees (tsmdm140), in the order read. An error stops the reading and
// returns normally, `codes` keeping what was read: the calendar copy goes on with those.
void getEmployeeCalenderList(localdb::Connection& connection, std::vector<std::string>& codes);

class clsCalender {
 public:
  // Days in one window of tcccp030 start dates.
  static constexpr int kWindowDays = 100;

  // REQUIRES: `connection` is open and outlives the object.
  explicit clsCalender(localdb::Connection& connection) : DBConnection(connection) {}

  // FillTable_tscalender's work: for each employee calendar, replaces its tscalender rows with
  // its merged periods; the rows of other calendars stay. Returns the rows written. Raises
  // Error on any failure. REQUIRES: the connection has no transaction open.
  // `finish`, if given, runs inside the load's last step (TableLoad::Commit).
  long long Startprocess(localdb::AccessPath path,
                         const std::function<void(localdb::Executor&)>& finish = nullptr);
  // FillTable_tscalenderavail's work: replaces every row of tscalenderavail with one period per
  // day for every tcccp030 row, whatever its calendar. Returns the rows written. Raises Error.
  // REQUIRES: as Startprocess.
  long long Startprocess2(localdb::AccessPath path,
                          const std::function<void(localdb::Executor&)>& finish = nullptr);

  // The steps, public so that each can be found and tested by its name.
  // Reads the employee calendar codes into CalendarCodes.
  void getCalender();
  // The tscalender rows that the fill deletes (and replaces): those of CalendarCodes.
  localdb::ReplacedRows deletecalender() const;
  // Whether Calcode has periods; sets Mindate (the earliest start date minus one day) and
  // Maxdate (the latest start date).
  bool GetFirstYearofCalcode();
  // Expands Calcode window by window, up to its latest start date.
  void mainfunction();
  void initialize() { seledate = Mindate; }
  // Moves the window on: (seledate, seledate + kWindowDays days].
  void IncrementDate();
  // The periods of Calcode that start within the current window, in start order.
  std::vector<CalendarPeriod> GetRecords();
  // The tscalenderavail rows that the fill deletes: all of them (nothing: no row is kept).
  std::optional<localdb::ReplacedRows> deletetscalenderavail() const { return std::nullopt; }

  // The fields of `clsCalender`, by their own names.
  std::int32_t calcount = 0;
  DateTime Mindate;
  DateTime Maxdate;
  DateTime startdate;
  DateTime enddate;
  DateTime seledate;
  std::string Calcode;
  std::vector<std::string> CalendarCodes;
  localdb::Connection& DBConnection;

 private:
  long long rows_written_ = 0;
  std::unique_ptr<localdb::Statement> window_query_;
  // The load that tscalender's rows go to while Startprocess runs.
  localdb::TableLoad* calender_rows_ = nullptr;
};

}  // namespace qor::worker::calendar
