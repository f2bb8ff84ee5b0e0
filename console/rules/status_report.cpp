/*
 * Builds one StatusRow per catalogue index from the settings and the operations view, lays the
 * rows out as space-padded columns, and derives a script's exit code from them. Widths are
 * measured in UTF-8 characters, so non-ASCII cells stay aligned; each column is padded to two
 * spaces wider than its longest cell, and trailing blanks are dropped.
 */
#include "console/rules/status_report.h"

#include <algorithm>

#include "common/sync_method.h"
#include "common/text.h"

namespace qor::console {

std::vector<StatusRow> StatusRows(const TableSettings& tables, const OperationsView& operations) {
  std::vector<StatusRow> rows;
  for (int index = 0; index < kCatalogueSize; ++index) {
    const TableEntry& e = tables[index];
    StatusRow row;
    row.table = std::string(TableCatalogue()[static_cast<std::size_t>(index)].name);
    row.automatic = e.reqd == 1;
    row.method = SyncMethodName(e.syme);
    row.interval = e.freq;
    // A timestamp is kept only when it would not print as the no-update text, so an unset lutm
    // shows that text in the columns.
    if (LastUpdateText(e.lutm) != kNoUpdateYet) row.last_copy = e.lutm;
    row.operations = operations[index];
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string StatusColumns(const std::vector<StatusRow>& rows) {
  std::vector<std::vector<std::string>> lines = {
      {"TABLE", "AUTO", "METHOD", "INTERVAL", "LAST COPY", "LAST OUTCOME", "RUNNING"}};
  for (const StatusRow& row : rows) {
    const std::array<std::string, kOperationsColumns> work = OperationsTexts(row.operations);
    // The RUNNING column joins the fourth and fifth operations texts with "; ", skipping either
    // when empty.
    std::string running = work[3];
    if (!work[4].empty()) running += (running.empty() ? "" : "; ") + work[4];
    lines.push_back(
        {row.table, row.automatic ? "Yes" : "No", row.method, std::to_string(row.interval),
         row.last_copy ? row.last_copy->FormatGeneral() : kNoUpdateYet, work[0], running});
  }
  std::vector<std::size_t> widths(lines[0].size(), 0);
  for (const auto& line : lines) {
    for (std::size_t c = 0; c < line.size(); ++c)
      widths[c] = std::max(widths[c], Utf8Length(line[c]));
  }
  std::string out;
  for (const auto& line : lines) {
    std::string text;
    for (std::size_t c = 0; c < line.size(); ++c) {
      text += line[c];
      if (c + 1 < line.size()) text += std::string(widths[c] - Utf8Length(line[c]) + 2, ' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text + "\n";
  }
  return out;
}

int StatusExit(const std::vector<StatusRow>& rows) {
  for (const StatusRow& row : rows) {
    const auto& run = row.operations.last_run;
    // Only automatic tables count, and a table with no run yet never fails the status.
    if (row.automatic && run && !operations::OutcomeIsGood(run->outcome)) return 1;
  }
  return 0;
}

}  // namespace qor::console
