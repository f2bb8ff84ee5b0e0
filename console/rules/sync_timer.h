// The counting of the one-minute timer `tmr_getdata`, without the timer itself: which tables
// are due at a tick, and the counts that "St&op Timer" restarts.
#pragma once

#include <optional>
#include <vector>

#include "console/rules/table_settings.h"

namespace qor::console {

// The timer's tick: one minute.
inline constexpr int kTimerTickMs = 60000;
// The variable that shortens the tick, for tests and demonstrations.
inline constexpr const char* kTimerTickVariable = "QOR_TIMER_TICK_MS";

// The tick that `value` (kTimerTickVariable's value, nullptr when unset) asks for: a whole
// number of milliseconds from 10 up, or kTimerTickMs when unset or empty. Nothing for any
// other text.
std::optional<int> TimerTickMs(const char* value);

class SyncTimer {
 public:
  // "Start &Timer" is enabled exactly when the timer is stopped, "St&op Timer" when it runs.
  bool running() const { return running_; }
  // Starting leaves the counts as they are.
  void Start() { running_ = true; }
  // Stopping sets every table's count to 1.
  void Stop(TableSettings& tables);

  // One tick, over the tables in index order. A table with "Auto Synchronize" off or an
  // interval of 0 is skipped and keeps its count; one whose count has reached its interval
  // is due (its count starts again at 1); any other counts one more. With an interval of N
  // a table is due at the N-th tick after start-up or a stop, then every N ticks; a negative
  // interval makes it due at every tick. Returns the due tables' indexes in order.
  static std::vector<int> Tick(TableSettings& tables);

 private:
  bool running_ = false;
};

}  // namespace qor::console
