#include "worker/tables/conversions.h"

#include "erp/java_date.h"

namespace qor::worker {
namespace {

int Field(erp::Object& date, std::string_view getter) {
  return static_cast<int>(date.Call(getter).variant().ToInteger());
}

}  // namespace

std::optional<DateTime> DateShownToDate(const DateTime& shown) {
  // The empty date: any time in January 1900.
  static const DateTime kJanuary1900 = DateTime::FromCivil(1900, 1, 1);
  static const DateTime kFebruary1900 = DateTime::FromCivil(1900, 2, 1);
  if (shown >= kJanuary1900 && shown < kFebruary1900) return std::nullopt;
  return shown;
}

std::optional<DateTime> JavaDateToDate(erp::Object& java_date) {
  // The component layer's own Java date gives the six fields from one reading of its local
  // time; a full copy reads millions of dates.
  if (auto* date = dynamic_cast<erp::JavaDate*>(&java_date))
    return DateShownToDate(date->ToLocal());
  int year = Field(java_date, "getyear");
  int month = Field(java_date, "getMonth");
  if (year == 0 && month == 0) return std::nullopt;
  return DateTime::FromCivil(year + 1900, month + 1, Field(java_date, "getDate"),
                             Field(java_date, "getHours"), Field(java_date, "getMinutes"),
                             Field(java_date, "getSeconds"));
}

// The lenient setters roll an impossible day over into the next month, so the day goes to 1
// before the year and month change and to its own value last: setting day, month, year in
// that order would turn 29 February, read in a year without one, into 1 March.
void SetJavaDate(erp::Object& date, const DateTime& value) {
  CivilTime c = value.ToCivil();
  date.Call("setDate", {1});
  date.Call("setYear", {c.year - 1900});
  date.Call("setmonth", {c.month - 1});
  date.Call("setDate", {c.day});
  date.Call("setHours", {c.hour});
  date.Call("setMinutes", {c.minute});
  date.Call("setSeconds", {c.second});
}

// Compared as a number, not first made a whole number: rounding would take 1.4 for a yes.
std::uint8_t YesNoToFlag(const Variant& value) {
  if (value.IsNull()) return 0;
  return value.ToDouble() == 1.0 ? 1 : 0;
}

}  // namespace qor::worker
