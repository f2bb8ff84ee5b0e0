/*
 * Builds the tstables row name and the Java dates that a changed-data reading uses as its period:
 * `LastUpdateAsJavaDate` reads the table's lutm through the job's connection, and `NowAsJavaDate`
 * reads the clock.
 */
#include "worker/tables/copy_context.h"

#include "common/text.h"
#include "erp/java_date.h"
#include "worker/tables/conversions.h"

namespace qor::worker {

std::string SettingsRowName(std::string_view table) { return ToLower(table); }

erp::ObjectPtr CopyContext::LastUpdateAsJavaDate(const std::string& table, DateTime* from) {
  erp::ObjectPtr date = Erp().Create(erp::JavaDate::kClassId);
  auto rows =
      Connection().Query("select lutm from tstables where tablename = ?", {SettingsRowName(table)});
  Variant lutm = rows.empty() ? Variant() : rows[0][0];
  // A lutm of zero or below counts as never stamped, like a missing row or Null.
  if (!lutm.IsNull() && lutm.ToDouble() > 0) {
    SetJavaDate(*date, lutm.ToDateTime());
    if (from != nullptr) *from = lutm.ToDateTime();
  } else {
    // A new Java date holds the current date and time: only the date moves.
    const DateTime now = DateTime::Now();
    // Day 1 goes first so that January 1970 cannot roll over; a current time of 14:30:05 leaves
    // `from` at 1970-01-01 14:30:05.
    date->Call("setDate", {1});
    date->Call("setmonth", {0});
    date->Call("setYear", {70});
    if (from != nullptr) *from = DateTime::FromCivil(1970, 1, 1).AddSeconds(now.SecondsOfDay());
  }
  return date;
}

erp::ObjectPtr CopyContext::NowAsJavaDate(DateTime* now) {
  erp::ObjectPtr date = Erp().Create(erp::JavaDate::kClassId);
  const DateTime value = DateTime::Now();
  SetJavaDate(*date, value);
  if (now != nullptr) *now = value;
  return date;
}

}  // namespace qor::worker
