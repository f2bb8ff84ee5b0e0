#include "worker/tables/copy_context.h"

#include "common/text.h"
#include "erp/java_date.h"
#include "worker/tables/conversions.h"

namespace qor::worker {

std::string SettingsRowName(std::string_view table) { return ToLower(table); }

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

erp::ObjectPtr CopyContext::NowAsJavaDate() {
  erp::ObjectPtr date = Erp().Create(erp::JavaDate::kClassId);
  SetJavaDate(*date, DateTime::Now());
  return date;
}

}  // namespace qor::worker
