#include "erp/local_zone.h"

#include <array>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <string>

namespace qor::erp {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kProbeStep = 3600;
// Instants this far from 1970 (about 300,000 years) go to the library itself, which is then
// also the one to say what becomes of them.
constexpr std::int64_t kCachedRange = 10'000'000'000'000LL;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::tm LibraryFields(std::int64_t instant) {
  std::time_t t = static_cast<std::time_t>(instant);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

std::int64_t LibraryOffsetAt(std::int64_t instant) { return LibraryFields(instant).tm_gmtoff; }

}  // namespace

LocalZone& LocalZone::Current() {
  // Made on a thread's first conversion: most threads convert no date at all.
  thread_local std::unique_ptr<LocalZone> zone = std::make_unique<LocalZone>();
  zone->FollowZone();
  return *zone;
}

std::int64_t LocalZone::OffsetAt(std::int64_t instant) {
  if (instant < -kCachedRange || instant > kCachedRange) return LibraryOffsetAt(instant);
  std::int64_t day = FloorDiv(instant, kSecondsPerDay);
  DayOffsets& entry = days_[static_cast<std::size_t>(day) % days_.size()];
  if (entry.day != day) Fill(entry, day);
  if (entry.irregular) return LibraryOffsetAt(instant);
  return instant < entry.change ? entry.before : entry.after;
}

// The zone is the one $TZ names when it changes (the C library reads it again at tzset()).
void LocalZone::FollowZone() {
  const char* tz = std::getenv("TZ");
  bool set = tz != nullptr;
  if (set == tz_set_ && (!set || tz_ == tz)) return;
  tz_set_ = set;
  tz_ = set ? tz : "";
  days_.fill(DayOffsets());
}

void LocalZone::Fill(DayOffsets& entry, std::int64_t day) {
  const std::int64_t start = day * kSecondsPerDay;
  const std::int64_t end = start + kSecondsPerDay - 1;
  entry = DayOffsets();
  entry.day = day;
  entry.before = LibraryOffsetAt(start);
  entry.after = entry.before;
  entry.change = end + 1;
  // The first hourly probe that shows another offset brackets the change.
  std::int64_t last_same = start;
  std::int64_t probe = start;
  std::int64_t found = 0;
  bool changed = false;
  while (probe < end) {
    probe = std::min(probe + kProbeStep, end);
    std::int64_t offset = LibraryOffsetAt(probe);
    if (offset != entry.before) {
      found = offset;
      changed = true;
      break;
    }
    last_same = probe;
  }
  if (!changed) return;
  // The change's first second, between the last probe that showed the old offset and the
  // first that showed another.
  std::int64_t low = last_same, high = probe;
  while (high - low > 1) {
    std::int64_t middle = low + (high - low) / 2;
    if (LibraryOffsetAt(middle) == entry.before) {
      low = middle;
    } else {
      high = middle;
    }
  }
  entry.change = high;
  entry.after = LibraryOffsetAt(high);
  // A second change within the day is not one this entry can hold.
  entry.irregular = entry.after != found;
  for (std::int64_t later = probe; !entry.irregular && later < end;) {
    later = std::min(later + kProbeStep, end);
    entry.irregular = LibraryOffsetAt(later) != entry.after;
  }
}

std::int64_t UtcOffsetAt(std::int64_t instant) { return LocalZone::Current().OffsetAt(instant); }

CivilTime LocalFieldsAt(std::int64_t instant) {
  CivilTime c;
  if (instant < -kCachedRange || instant > kCachedRange) {
    std::tm local = LibraryFields(instant);
    c.year = local.tm_year + 1900;
    c.month = local.tm_mon + 1;
    c.day = local.tm_mday;
    c.hour = local.tm_hour;
    c.minute = local.tm_min;
    c.second = local.tm_sec;
    return c;
  }
  std::int64_t local = instant + UtcOffsetAt(instant);
  std::int64_t days = FloorDiv(local, kSecondsPerDay);
  std::int64_t of_day = local - days * kSecondsPerDay;
  CivilFromDays(days, c.year, c.month, c.day);
  c.hour = static_cast<int>(of_day / 3600);
  c.minute = static_cast<int>(of_day / 60 % 60);
  c.second = static_cast<int>(of_day % 60);
  return c;
}

}  // namespace qor::erp
