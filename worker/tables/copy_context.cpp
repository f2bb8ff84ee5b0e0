#include "worker/tables/copy_context.h"

#include "common/text.h"
#include "erp/java_date.h"
#include "worker/calendar/calender.h"
#include "worker/tables/conversions.h"

namespace qor::worker {

std::string SettingsRowName(std::string_view table) { return ToLower(table); }

bool CopyContext::CalendarExists(const std::string& code) {
  return !Connection().Query("select ccal from tcccp030 where ccal = ?", {code}).empty();
}

erp::ObjectPtr CopyContext::LastUpdateAsJavaDate(const std::string& table) {
  erp::ObjectPtr date = Erp().Create(erp::JavaDate::kClassId);
  auto rows =
      Connection().Query("select lutm from tstables where tablename = ?", {SettingsRowName(table)});
  Variant lutm = rows.empty() ? Variant() : rows[0][0];
  if (!lutm.IsNull() && lutm.ToDouble() > 0) {
    SetJavaDate(*date, lutm.ToDateTime());
  } else {
    date->Call("setDate", {1});
    date->Call("setmonth", {0});
    date->Call("setYear", {70});
  }
  return date;
}

void CopyContext::FillTable_tscalender() {
  try {
    localdb::Transaction transaction(Connection(), "tscalender");
    long long rows = calendar::clsCalender(Connection()).Startprocess();
    transaction.Commit();
    LogCopyCounts("tscalender", static_cast<std::int32_t>(rows), 0, 0);
  } catch (...) {
    throw LoggedAndRaised("FillTable_tscalender", " Filling tscalender table failed");
  }
}

void CopyContext::FillTable_tscalenderavail() {
  try {
    localdb::Transaction transaction(Connection(), "tscalenderavail");
    long long rows = calendar::clsCalender(Connection()).Startprocess2();
    transaction.Commit();
    LogCopyCounts("tscalenderavail", static_cast<std::int32_t>(rows), 0, 0);
  } catch (...) {
    throw LoggedAndRaised("FillTable_tscalenderavail", " Filling tscalenderavail table failed");
  }
}

erp::ObjectPtr CopyContext::NowAsJavaDate() {
  erp::ObjectPtr date = Erp().Create(erp::JavaDate::kClassId);
  SetJavaDate(*date, DateTime::Now());
  return date;
}

}  // namespace qor::worker
