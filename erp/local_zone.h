// The process's time zone (TZ) as offsets from UTC, asked of the C library once per day of
// instants instead of once per value: a copy converts millions of dates, and each of the
// library's local-time conversions searches the zone's rules under a lock.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "common/date_time.h"

namespace qor::erp {

// The zone's offsets, kept per thread for the UTC days asked about; a change of $TZ (followed
// by tzset(), as the C library wants) starts them afresh. Zones change their offset at most
// once within an hour, which is what lets a day's offsets be found from a probe every hour.
class LocalZone {
 public:
  // This thread's zone, checked against $TZ once per call: a conversion that asks several
  // offsets takes it once.
  static LocalZone& Current();
  // Seconds east of UTC that the local clock is ahead at `instant` (seconds since 1970-01-01
  // UTC): what localtime_r gives as tm_gmtoff.
  std::int64_t OffsetAt(std::int64_t instant);

 private:
  // The offsets of one UTC day: `before` up to `change`, `after` from there on (a day without
  // a change has its `change` past its end). A day whose probes show more than one change is
  // `irregular` and asks the library for every instant.
  struct DayOffsets {
    std::int64_t day = std::numeric_limits<std::int64_t>::min();
    std::int64_t change = 0;
    std::int64_t before = 0;
    std::int64_t after = 0;
    bool irregular = false;
  };

  void FollowZone();
  static void Fill(DayOffsets& entry, std::int64_t day);

  bool tz_set_ = false;
  std::string tz_;
  std::array<DayOffsets, 4096> days_{};
};

// LocalZone::Current().OffsetAt(instant).
std::int64_t UtcOffsetAt(std::int64_t instant);

// The local wall-clock fields of an instant: what localtime_r gives, without its search.
CivilTime LocalFieldsAt(std::int64_t instant);

}  // namespace qor::erp
