// The process's time zone (TZ) as offsets from UTC, asked of the C library once per day of
// instants instead of once per value: a copy converts millions of dates, and each of the
// library's local-time conversions searches the zone's rules under a lock.
#pragma once

#include <cstdint>

#include "common/date_time.h"

namespace qor::erp {

// Seconds east of UTC that the local clock is ahead at `instant` (seconds since 1970-01-01
// UTC): what localtime_r gives as tm_gmtoff. Kept per thread, for the UTC day of the instant;
// a change of $TZ (followed by tzset(), as the C library wants) starts the cache afresh.
// Zones change their offset at most once within an hour, which is what lets a day's offsets be
// found from a probe every hour.
std::int64_t UtcOffsetAt(std::int64_t instant);

// The local wall-clock fields of an instant: what localtime_r gives, without its search.
CivilTime LocalFieldsAt(std::int64_t instant);

}  // namespace qor::erp
