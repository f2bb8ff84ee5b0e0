// What the console shows of the work beyond the design's settings: each table's last run (from
// the run history), its copy in progress (from the worker's reports) and the claim that holds
// it (from tstables), with the texts of the grid's columns for them.
#pragma once

#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "console/rules/console_catalogue.h"
#include "localdb/connection.h"
#include "operations/claims.h"
#include "operations/run_history.h"

namespace qor::console {

// A running copy as its worker last reported it.
struct Progress {
  long long rows = 0;
  double elapsed_seconds = 0;
};

struct TableOperations {
  std::optional<operations::JobRun> last_run;
  std::optional<Progress> progress;
  std::optional<operations::Claim> claim;
};

// The grid's columns after the design's five.
inline constexpr int kOperationsColumns = 5;
inline constexpr std::array<std::string_view, kOperationsColumns> kOperationsHeadings{
    "Last Outcome", "Last Rows", "Last Duration", "Progress", "Claimed By"};

// The cells of those columns: the last run's outcome, its rows (inserted, updated and deleted
// together) and duration; for a running copy its rows so far, rows per second and time taken;
// the claim's owner. Empty where there is nothing to say.
std::array<std::string, kOperationsColumns> OperationsTexts(const TableOperations& table);
// "1:05", "1:02:03": a duration as an operator reads it.
std::string DurationText(double seconds);
// "1,234,567": a count with its thousands apart.
std::string CountText(long long count);

class OperationsView {
 public:
  const TableOperations& operator[](int index) const {
    return tables_.at(static_cast<std::size_t>(index));
  }

  // Reads each table's newest run and the claims held now. Throws Error; what was read before
  // stays.
  void Load(localdb::Connection& connection);
  // A progress report for `table` (a catalogue name; other names are ignored). Returns the
  // table's index when it is known.
  std::optional<int> Progress(std::string_view table, long long rows, double elapsed);
  // The copy of `table` is over: no progress to show until the next one.
  std::optional<int> ProgressEnded(std::string_view table);
  // Sets the table's progress (a status command learns it from the console).
  void SetProgress(int index, const console::Progress& progress) {
    tables_.at(static_cast<std::size_t>(index)).progress = progress;
  }

 private:
  std::array<TableOperations, kCatalogueSize> tables_{};
};

// The copies in progress as text that crosses to a status command: a line per running table,
// its name, rows so far and seconds taken, separated by tabs.
std::string ProgressListText(const OperationsView& view);
// The progress of each table named in `text` (lines that are not of that form are skipped), by
// catalogue index.
std::map<int, Progress> ParseProgressList(std::string_view text);

}  // namespace qor::console
