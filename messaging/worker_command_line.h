// The worker's command line: the one text that the console passes to QORDbSync after the
// program's name, and that the worker splits. One type for both sides, so that what the console
// joins is what the worker reads back.
//
// The text is split at every comma, with no quoting and no escape, into items numbered from 0:
// the connection string (without its password), the database (may be empty), the table, the
// log directory, then the bus component "cn=NAME, o=ORG", whose own comma splits it into items
// 4 and 5; an item 6 that is not empty (untrimmed: one blank counts) switches on silent mode.
// Items after the seventh are ignored. A comma inside any value would shift every later item:
// the console refuses such values at login (FitsOneItem).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::protocol {

// What one worker is asked to do. HandleDataCopy and StartDataCopy take it whole, in place of
// five texts: HandleDataCopy's `ConnString`, `DefaultDb`, `DbTableName`, `LogDirectory` and
// `BusComponent`, which StartDataCopy names `ConnectionString`, `LocalDataBase`, `TableName`,
// `LogFilePath` and `MDLBusComponent`.
struct WorkerRequest {
  std::string connection_string;
  std::string database;
  std::string table;
  std::string log_directory;
  std::string bus_component;
  // `SilentMode`: nothing is reported to the console. The console never asks for it.
  bool silent = false;

  bool operator==(const WorkerRequest&) const = default;
};

// The items as the worker reads them.
class WorkerCommandLine {
 public:
  // The console's side: the items joined by single commas (and ",silent" when asked for).
  static std::string Join(const WorkerRequest& request);
  // The worker's side: `text` split at every comma.
  static WorkerCommandLine Split(std::string_view text);

  // Six items or more: items 0 to 5 are all there.
  bool Complete() const { return items_.size() >= 6; }
  // Item `index` trimmed of blanks; "" when missing.
  std::string Item(std::size_t index) const;
  // Item `index` as it stands; "" when missing.
  std::string RawItem(std::size_t index) const;
  // Item 4, ", ", item 5, each trimmed: the bus component that the comma inside it had split.
  std::string BusComponent() const;
  // Item 6 exists and is not empty.
  bool SilentMode() const;
  // Items 0 to 5 trimmed, the bus component rejoined. REQUIRES: Complete().
  WorkerRequest Request() const;
  std::size_t size() const { return items_.size(); }

 private:
  std::vector<std::string> items_;
};

// Whether `value` can stand as (part of) one item: it holds no comma, which would shift every
// later item. The console checks every login field that goes onto the line with it.
inline bool FitsOneItem(std::string_view value) {
  return value.find(',') == std::string_view::npos;
}

}  // namespace qor::protocol
