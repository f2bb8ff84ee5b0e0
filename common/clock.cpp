#include "common/clock.h"

#include <atomic>
#include <chrono>

#include "common/text.h"

namespace qor {
namespace {

class RealClock : public Clock {
 public:
  std::int64_t EpochMillis() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

// Atomic so that a reading on another thread never sees a torn pointer.
std::atomic<const Clock*> current{nullptr};

}  // namespace

const Clock& SystemClock() {
  static const RealClock clock;
  return clock;
}

const Clock& CurrentClock() {
  const Clock* clock = current.load(std::memory_order_acquire);
  return clock ? *clock : SystemClock();
}

void SetClock(const Clock* clock) { current.store(clock, std::memory_order_release); }

void UseClockOffsetFromEnvironment() {
  // A day's worth of seconds times a thousand years bounds it far from overflow.
  const std::optional<long long> seconds =
      WholeNumberFromEnvironment(kClockOffsetVariable, -86400LL * 365000, 86400LL * 365000);
  if (!seconds) return;
  class OffsetClock : public Clock {
   public:
    explicit OffsetClock(long long millis) : millis_(millis) {}
    std::int64_t EpochMillis() const override { return SystemClock().EpochMillis() + millis_; }

   private:
    long long millis_;
  };
  static const OffsetClock clock(*seconds * 1000);
  SetClock(&clock);
}

}  // namespace qor
