/*
 * Parses the tick override and counts minutes per table: Tick walks the entries, and Stop resets
 * every count so counting restarts.
 */
#include "console/rules/sync_timer.h"

#include <charconv>
#include <cstring>

namespace qor::console {

std::optional<int> TimerTickMs(const char* value) {
  if (value == nullptr || *value == '\0') return kTimerTickMs;
  int ms = 0;
  const char* end = value + std::strlen(value);
  auto [at, ec] = std::from_chars(value, end, ms);
  // Refuses trailing text, overflow and ticks under 10 ms; e.g. "250" gives 250 and "250ms"
  // nothing.
  if (ec != std::errc() || at != end || ms < 10) return std::nullopt;
  return ms;
}

void SyncTimer::Stop(TableSettings& tables) {
  running_ = false;
  for (TableEntry& entry : tables.entries()) entry.minuteCount = 1;
}

std::vector<int> SyncTimer::Tick(TableSettings& tables) {
  std::vector<int> due;
  for (int index = 0; index < kCatalogueSize; ++index) {
    TableEntry& entry = tables[index];
    if (entry.reqd == 0 || entry.freq == 0) continue;
    // With freq 3 and count 1, the first two ticks raise the count to 2 and 3, and the third finds
    // it due and resets it to 1.
    if (entry.minuteCount >= entry.freq) {
      entry.minuteCount = 1;
      due.push_back(index);
    } else {
      ++entry.minuteCount;
    }
  }
  return due;
}

}  // namespace qor::console
