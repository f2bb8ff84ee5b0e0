// What `QORServer --status` says of each table: its settings (automatic or not, method,
// interval, last copy), its last run, and its copy in progress with the claim's owner; as
// columns for a person, and the exit status for a script.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/rules/operations_view.h"
#include "console/rules/table_settings.h"

namespace qor::console {

struct StatusRow {
  std::string table;
  bool automatic = false;
  std::string method;  // as the grid names it
  int interval = 0;
  std::optional<DateTime> last_copy;
  TableOperations operations;
};

// The catalogue's seventeen tables in catalogue order.
std::vector<StatusRow> StatusRows(const TableSettings& tables, const OperationsView& operations);

// The rows as aligned columns under a heading line, one line per table.
std::string StatusColumns(const std::vector<StatusRow>& rows);

// 0 when the last run of every automatic table went as wanted (or it has none yet), 1 when one
// did not (failed, blocked, claim lost, never ended).
int StatusExit(const std::vector<StatusRow>& rows);

}  // namespace qor::console
