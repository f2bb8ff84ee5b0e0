// Where the system reads the time. Every reading of "now" (DateTime::Now, a new Java date)
// goes through the clock in use, which is the system's unless a test sets its own.
#pragma once

#include <cstdint>

namespace qor {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since 1970-01-01 00:00:00 UTC.
  virtual std::int64_t EpochMillis() const = 0;
};

// The system's real-time clock.
const Clock& SystemClock();

// The clock in use: SystemClock() unless SetClock gave another.
const Clock& CurrentClock();

// Makes `clock` the clock in use; nullptr restores the system's. REQUIRES: `clock` outlives
// its use, and no other thread reads the time while the clock changes (tests set it before
// they start any work).
void SetClock(const Clock* clock);

// Tests only: $QOR_CLOCK_OFFSET_SECONDS makes a program's host clock read that many seconds
// ahead (or behind, when negative), as the clock of a host set wrong would.
inline constexpr const char* kClockOffsetVariable = "QOR_CLOCK_OFFSET_SECONDS";
// Sets the clock in use to the system's shifted by $QOR_CLOCK_OFFSET_SECONDS when that is a
// whole number; else leaves it. A program calls it once at its start.
void UseClockOffsetFromEnvironment();

// A clock that stands still at the instant it is given until it is set or advanced.
class FixedClock : public Clock {
 public:
  explicit FixedClock(std::int64_t epoch_millis) : millis_(epoch_millis) {}
  std::int64_t EpochMillis() const override { return millis_; }
  void Set(std::int64_t epoch_millis) { millis_ = epoch_millis; }
  void AdvanceSeconds(std::int64_t seconds) { millis_ += seconds * 1000; }

 private:
  std::int64_t millis_;
};

}  // namespace qor
