/*
 * Turns each table's operations data into the texts of the grid's extra columns, and carries
 * copies in progress between the console and a status command as tab-separated text.
 * OperationsView keeps one TableOperations per catalogue index. Load replaces the runs and claims
 * from the local database but leaves progress alone, while Progress and ProgressEnded change only
 * progress, looking tables up by lowercased name. ProgressListText and ParseProgressList are a
 * pair: the first writes name, rows and seconds per running table, and the second reads such lines
 * back, skipping any that do not fit.
 */
#include "console/rules/operations_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/error.h"
#include "common/text.h"
#include "common/variant.h"

namespace qor::console {

// Negative input becomes 0, and the value is rounded to whole seconds. Hours appear only from 3600
// on. For example, 3723.4 rounds to 3723, which gives "1:02:03", and 65 gives "1:05". Minutes
// below an hour are not padded.
std::string DurationText(double seconds) {
  const long long total = std::llround(std::max(0.0, seconds));
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                  total % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  }
  return text;
}

std::string CountText(long long count) {
  // Commas are placed on the digits of the magnitude, and the sign is added back last. A comma
  // goes before a digit when the number of digits left, counting it, is a multiple of three. For
  // "1234567", seven digits, commas fall before index 1 (six left) and index 4 (three left),
  // giving "1,234,567".
  std::string digits = std::to_string(count < 0 ? -count : count);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return count < 0 ? "-" + out : out;
}

std::array<std::string, kOperationsColumns> OperationsTexts(const TableOperations& table) {
  std::array<std::string, kOperationsColumns> cells;
  if (const auto& run = table.last_run) {
    cells[0] = std::string(operations::OutcomeName(run->outcome));
    // Row counts are shown only for copied and failed runs. For other outcomes the cell stays
    // empty.
    if (run->outcome == operations::RunOutcome::kCopied ||
        run->outcome == operations::RunOutcome::kFailed) {
      cells[1] = CountText(run->inserted + run->updated + run->deleted);
    }
    // The duration cell stays empty when the run gives no seconds.
    if (std::optional<std::int64_t> seconds = run->seconds()) {
      cells[2] = DurationText(static_cast<double>(*seconds));
    }
  }
  if (const auto& progress = table.progress) {
    std::string rate;
    // The rate is left out at zero elapsed time, so nothing is divided by zero. For example, 1000
    // rows in 4 seconds gives "1,000 rows, 250/s, 0:04".
    if (progress->elapsed_seconds > 0) {
      rate =
          ", " +
          CountText(std::llround(static_cast<double>(progress->rows) / progress->elapsed_seconds)) +
          "/s";
    }
    cells[3] =
        CountText(progress->rows) + " rows" + rate + ", " + DurationText(progress->elapsed_seconds);
  }
  if (const auto& claim = table.claim) cells[4] = claim->Owner();
  return cells;
}

std::string ProgressListText(const OperationsView& view) {
  std::string text;
  // Lines follow catalogue order, and tables without progress give no line.
  for (int index = 0; index < kCatalogueSize; ++index) {
    if (const auto& progress = view[index].progress) {
      char elapsed[32];
      std::snprintf(elapsed, sizeof elapsed, "%.3f", progress->elapsed_seconds);
      text += std::string(TableCatalogue()[static_cast<std::size_t>(index)].name) + "\t" +
              std::to_string(progress->rows) + "\t" + elapsed + "\n";
    }
  }
  return text;
}

std::map<int, Progress> ParseProgressList(std::string_view text) {
  std::map<int, Progress> list;
  for (const std::string& line : Split(text, '\n')) {
    const std::vector<std::string> fields = Split(line, '\t');
    // The empty piece after the final newline, and any line without exactly three fields, is
    // skipped.
    if (fields.size() != 3) continue;
    std::optional<int> index = CatalogueIndex(fields[0]);
    char* end = nullptr;
    // Rows must be a whole decimal number. The explicit empty test is needed because strtoll on ""
    // also leaves `end` at the terminator. Names are looked up as written, without the lowercasing
    // that Progress applies.
    const long long rows = std::strtoll(fields[1].c_str(), &end, 10);
    if (!index || *end != '\0' || fields[1].empty()) continue;
    // Seconds with a point whatever the locale: the console writes them so.
    std::optional<double> elapsed;
    try {
      elapsed = Variant(fields[2]).ToDouble();
    } catch (const Error&) {
      continue;
    }
    // When a table appears twice, the later line wins.
    list[*index] = Progress{rows, *elapsed};
  }
  return list;
}

void OperationsView::Load(localdb::Connection& connection) {
  // Both maps are read before any table is touched, so a throw from either read leaves every table
  // as it was.
  const std::map<std::string, operations::JobRun> runs = operations::LatestRuns(connection);
  const std::map<std::string, operations::Claim> claims = operations::ReadClaims(connection);
  for (int index = 0; index < kCatalogueSize; ++index) {
    TableOperations& table = tables_[static_cast<std::size_t>(index)];
    const std::string name(TableCatalogue()[static_cast<std::size_t>(index)].name);
    auto run = runs.find(name);
    // A table absent from the history or claims is reset to nullopt, so a stale run or claim does
    // not stay shown.
    table.last_run = run == runs.end() ? std::nullopt : std::optional(run->second);
    auto claim = claims.find(name);
    table.claim = claim == claims.end() ? std::nullopt : std::optional(claim->second);
  }
}

std::optional<int> OperationsView::Progress(std::string_view table, long long rows,
                                            double elapsed) {
  // A worker may be started with the name in another case; its row is the catalogue's.
  std::optional<int> index = CatalogueIndex(ToLower(table));
  if (index) tables_[static_cast<std::size_t>(*index)].progress = console::Progress{rows, elapsed};
  return index;
}

std::optional<int> OperationsView::ProgressEnded(std::string_view table) {
  std::optional<int> index = CatalogueIndex(ToLower(table));
  // Only the progress is cleared; the last run and the claim stay until the next Load.
  if (index) tables_[static_cast<std::size_t>(*index)].progress.reset();
  return index;
}

}  // namespace qor::console
