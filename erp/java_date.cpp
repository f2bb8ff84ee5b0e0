#include "erp/java_date.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>
#include <functional>
#include <map>
#include <unordered_map>

#include "common/clock.h"
#include "common/error.h"
#include "common/text.h"
#include "erp/local_zone.h"

namespace qor::erp {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// 1899-12-30, the origin of DateTime, counted in seconds from 1970-01-01.
constexpr std::int64_t kDateTimeOrigin = -25569 * kSecondsPerDay;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The local fields as seconds counted like an instant ("local seconds since 1970").
std::int64_t LocalSeconds(const CivilTime& c) {
  return DaysFromCivil(c.year, c.month, c.day) * kSecondsPerDay + c.hour * 3600LL +
         c.minute * 60LL + c.second;
}

// The same for a local date-time: its seconds from 1899-12-30 moved to 1970.
std::int64_t LocalSeconds(const DateTime& local) { return local.seconds() + kDateTimeOrigin; }

int ToInt(const std::string& class_id, std::string_view member, long long v) {
  if (v < INT_MIN / 2 || v > INT_MAX / 2) {
    ThrowWrongArguments(class_id, member, "the value " + std::to_string(v) + " is out of range");
  }
  return static_cast<int>(v);
}

// Whether the local clock shows the local time of `seconds` (local seconds since 1970) at the
// instant that the offset in force there gives: then a date made from it shows it, whichever
// instant that is. Otherwise it lies near a change of offset (a time skipped or shown twice)
// and the instant must be found.
bool ShownAsGiven(LocalZone& zone, std::int64_t seconds) {
  std::int64_t offset = zone.OffsetAt(seconds);
  return zone.OffsetAt(seconds - offset) == offset;
}

// The instant at which the local clock shows `local` (local seconds since 1970).
std::int64_t InstantOfLocalSeconds(LocalZone& zone, std::int64_t local) {
  // Offsets lie within a day of UTC, so the offsets in force a day either side of the local
  // seconds read as an instant cover every instant that can show these fields.
  std::int64_t best = 0;
  bool found = false;
  // Mostly the three probes agree (no change of offset within a day either side), and their
  // one candidate is checked once.
  std::int64_t tried[3];
  int tried_count = 0;
  for (std::int64_t probe : {local - kSecondsPerDay, local, local + kSecondsPerDay}) {
    std::int64_t candidate = local - zone.OffsetAt(probe);
    if (std::find(tried, tried + tried_count, candidate) != tried + tried_count) continue;
    tried[tried_count++] = candidate;
    if (zone.OffsetAt(candidate) + candidate == local && (!found || candidate < best)) {
      best = candidate;
      found = true;
    }
  }
  if (found) return best;
  // A local time that the clock skipped: read it with the offset before the change.
  return local - zone.OffsetAt(local - kSecondsPerDay);
}

}  // namespace

CivilTime LocalFieldsOf(std::int64_t epoch_seconds) { return LocalFieldsAt(epoch_seconds); }

std::int64_t InstantOfLocal(const CivilTime& fields) {
  // Normalise first: the fields may have been set out of range on purpose.
  return InstantOfLocalSeconds(LocalZone::Current(), LocalSeconds(DateTime::FromCivil(fields)));
}

std::int64_t InstantOfLocal(const DateTime& local) {
  return InstantOfLocalSeconds(LocalZone::Current(), LocalSeconds(local));
}

DateTime ErpEmptyDateTime() { return DateTime::FromCivil(1900, 1, 1); }

JavaDate::JavaDate() : millis_(CurrentClock().EpochMillis()) {}

std::shared_ptr<JavaDate> JavaDate::FromLocal(const DateTime& local) {
  // A date that shows the fields given keeps them, and its instant can wait.
  auto date = std::make_shared<JavaDate>(0);
  LocalZone& zone = LocalZone::Current();
  std::int64_t seconds = LocalSeconds(local);
  if (ShownAsGiven(zone, seconds)) {
    date->local_ = local.ToCivil();
  } else {
    date->millis_ = InstantOfLocalSeconds(zone, seconds) * 1000;
  }
  return date;
}

DateTime ShownLocal(const DateTime& local) {
  LocalZone& zone = LocalZone::Current();
  std::int64_t seconds = LocalSeconds(local);
  if (ShownAsGiven(zone, seconds)) return local;
  return DateTime::FromCivil(LocalFieldsOf(InstantOfLocalSeconds(zone, seconds)));
}

std::int64_t JavaDate::epoch_millis() const {
  if (local_) {
    millis_ = InstantOfLocal(*local_) * 1000;
    local_.reset();
  }
  return millis_;
}

void JavaDate::set_epoch_millis(std::int64_t millis) {
  local_.reset();
  millis_ = millis;
}

std::shared_ptr<JavaDate> JavaDate::ErpEmptyDate() { return FromLocal(ErpEmptyDateTime()); }

const std::string& JavaDate::class_id() const {
  static const std::string id = kClassId;
  return id;
}

std::int64_t JavaDate::epoch_seconds() const { return FloorDiv(epoch_millis(), 1000); }

CivilTime JavaDate::Fields() const {
  if (local_) return *local_;
  return LocalFieldsOf(epoch_seconds());
}

void JavaDate::SetFields(const CivilTime& fields) {
  std::int64_t fraction = epoch_millis() - epoch_seconds() * 1000;
  millis_ = InstantOfLocal(fields) * 1000 + fraction;
}

DateTime JavaDate::ToLocal() const { return DateTime::FromCivil(Fields()); }

int JavaDate::year() const { return Fields().year - 1900; }
int JavaDate::month() const { return Fields().month - 1; }
int JavaDate::date() const { return Fields().day; }
int JavaDate::hours() const { return Fields().hour; }
int JavaDate::minutes() const { return Fields().minute; }
int JavaDate::seconds() const { return Fields().second; }

int JavaDate::day() const {
  CivilTime c = Fields();
  std::int64_t days = DaysFromCivil(c.year, c.month, c.day);
  return static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
}

// Every setter changes one local field and lets the others roll over with it.
void JavaDate::SetField(int CivilTime::*field, int offset, const char* member, long long v) {
  CivilTime c = Fields();
  c.*field = ToInt(class_id(), member, v) + offset;
  SetFields(c);
}

void JavaDate::SetYear(long long v) { SetField(&CivilTime::year, 1900, "setYear", v); }
void JavaDate::SetMonth(long long v) { SetField(&CivilTime::month, 1, "setMonth", v); }
void JavaDate::SetDate(long long v) { SetField(&CivilTime::day, 0, "setDate", v); }
void JavaDate::SetHours(long long v) { SetField(&CivilTime::hour, 0, "setHours", v); }
void JavaDate::SetMinutes(long long v) { SetField(&CivilTime::minute, 0, "setMinutes", v); }
void JavaDate::SetSeconds(long long v) { SetField(&CivilTime::second, 0, "setSeconds", v); }

std::string JavaDate::ToString() const {
  std::time_t t = static_cast<std::time_t>(epoch_seconds());
  std::tm local{};
  localtime_r(&t, &local);
  char buffer[64];
  // java.util.Date prints English names whatever the locale.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::snprintf(buffer, sizeof buffer, "%s %s %02d %02d:%02d:%02d %s %d", kDays[local.tm_wday],
                kMonths[local.tm_mon], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                local.tm_zone ? local.tm_zone : "", local.tm_year + 1900);
  return buffer;
}

Value JavaDate::Call(std::string_view name, std::span<const Value> args) {
  using Getter = std::function<Value(const JavaDate&)>;
  using Setter = void (JavaDate::*)(long long);
  static const std::unordered_map<std::string, Getter, IgnoreCaseHash, IgnoreCaseEqual> kGetters = {
      {"getyear", [](const JavaDate& d) { return Value(d.year()); }},
      {"getmonth", [](const JavaDate& d) { return Value(d.month()); }},
      {"getdate", [](const JavaDate& d) { return Value(d.date()); }},
      {"getday", [](const JavaDate& d) { return Value(d.day()); }},
      {"gethours", [](const JavaDate& d) { return Value(d.hours()); }},
      {"getminutes", [](const JavaDate& d) { return Value(d.minutes()); }},
      {"getseconds", [](const JavaDate& d) { return Value(d.seconds()); }},
      {"gettime",
       [](const JavaDate& d) { return Value(static_cast<long long>(d.epoch_millis())); }},
      {"tostring", [](const JavaDate& d) { return Value(d.ToString()); }},
  };
  static const std::unordered_map<std::string, Setter, IgnoreCaseHash, IgnoreCaseEqual> kSetters = {
      {"setyear", &JavaDate::SetYear},       {"setmonth", &JavaDate::SetMonth},
      {"setdate", &JavaDate::SetDate},       {"sethours", &JavaDate::SetHours},
      {"setminutes", &JavaDate::SetMinutes}, {"setseconds", &JavaDate::SetSeconds},
  };
  if (auto g = kGetters.find(name); g != kGetters.end()) {
    if (!args.empty()) ThrowWrongArguments(class_id(), name, "it takes no arguments");
    return g->second(*this);
  }
  auto s = kSetters.find(name);
  bool set_time = EqualsIgnoreCase(name, "settime");
  if (s == kSetters.end() && !set_time) ThrowUnknownMember(class_id(), name);
  if (args.size() != 1 || args[0].IsObject() || args[0].IsNull()) {
    ThrowWrongArguments(class_id(), name, "it takes one whole number");
  }
  long long v = 0;
  try {
    v = args[0].variant().ToInteger();
  } catch (const Error& e) {
    ThrowWrongArguments(class_id(), name, e.description());
  }
  if (set_time) {
    set_epoch_millis(v);
  } else {
    (this->*(s->second))(v);
  }
  return Value();
}

}  // namespace qor::erp
