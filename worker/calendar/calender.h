// `clsCalender`: the calendar codes of the local service employees, and the two fills that
// derive the scheduler's availability tables from the copied calendar periods (tcccp030):
// - tscalender: for each employee calendar, its merged periods per day (CalendarDays);
// - tscalenderavail: for every tcccp030 row, one period per day it covers, unmerged.
//
// Both fills run on the caller's connection and inside the caller's transaction: a failure
// (a row that cannot be written, a period without a date) raises, and the caller's rollback
// leaves the tables as they were. Values reach SQL as bound parameters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "localdb/bulk_inserter.h"
#include "localdb/connection.h"
#include "localdb/statement.h"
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

  // FillTable_tscalender's work: for each employee calendar, deletes its tscalender rows and
  // writes its merged periods. Returns the rows written. Raises Error on any failure.
  long long Startprocess();
  // FillTable_tscalenderavail's work: empties tscalenderavail and writes one period per day
  // for every tcccp030 row, whatever its calendar. Returns the rows written. Raises Error.
  long long Startprocess2();

  // The steps, public so that each can be found and tested by its name.
  // Reads the employee calendar codes into CalendarCodes.
  void getCalender();
  // Deletes the tscalender rows of Calcode.
  void deletecalender();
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
  void deletetscalenderavail();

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
  std::unique_ptr<localdb::BulkInserter> calender_rows_;
};

}  // namespace qor::worker::calendar
