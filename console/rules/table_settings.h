// The console's sync settings of the catalogue's tables: one TableEntry per table, loaded from
// `tstables` and saved back one table at a time. The timer reads the entries in memory, so a
// saved change takes effect at its next tick; a change made in the database by anyone else
// only after a load.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/date_time.h"
#include "console/rules/console_catalogue.h"
#include "localdb/connection.h"

namespace qor::console {

inline constexpr const char* kNoUpdateYet = "No Update Yet";

struct TableEntry {
  int reqd = 0;           // 1: "Auto Synchronize" is on
  std::int32_t syme = 0;  // sync method: 0 undefined, 1 full table, 2 changed data
  std::int32_t freq = 0;  // interval in minutes
  DateTime lutm;          // last update; the zero date-time: never
  int savedReqd = 0;      // `reqd` as last loaded at start-up or saved
  std::int32_t savedFreq = 0;
  std::int32_t minuteCount = 0;  // the timer's counter
};

// The text that the grid and the settings frame show for a last update: the date-time in the
// locale's date and time, or kNoUpdateYet when the whole number of days nearest to it is 0.
std::string LastUpdateText(const DateTime& lutm);

class TableSettings {
 public:
  TableEntry& operator[](int index) { return entries_.at(static_cast<std::size_t>(index)); }
  const TableEntry& operator[](int index) const {
    return entries_.at(static_cast<std::size_t>(index));
  }
  std::array<TableEntry, kCatalogueSize>& entries() { return entries_; }

  // Reads every row of tstables into the entries of the tables it names (exactly, case
  // matters; other rows are skipped): `reqd`, `freq` and `lutm` when not Null, `syme` (Null:
  // 0). `in_use` is not read; entries without a row keep their values. Throws Error with the
  // failure's own description; the rows read before it stay loaded.
  // REQUIRES: `connection` is open.
  void Load(localdb::Connection& connection);

  // What the start-up does after its load: the saved values are the loaded ones, and every
  // timer count is 1.
  void TakeLoadedAsSaved();

  // Writes the settings of `table` into its row of tstables: `freq` (the interval as typed, so
  // 1.5 is written as 1.5), `reqd` (0 or 1) and `syme`. A table without a row gets one, with
  // `in_use` 0 and the zero date-time as `lutm`. Throws Error with the failure's own
  // description. REQUIRES: `connection` is open.
  static void SaveRow(localdb::Connection& connection, std::string_view table, double freq,
                      int reqd, std::int32_t syme);

 private:
  std::array<TableEntry, kCatalogueSize> entries_{};
};

}  // namespace qor::console
