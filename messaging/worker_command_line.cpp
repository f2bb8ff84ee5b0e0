/*
 * Turns a WorkerRequest into one comma-separated text and reads such a text back. Join writes the
 * fields in order, Split keeps the pieces as they are, and Request rebuilds the fields from them
 * through Item, BusComponent and SilentMode.
 */
#include "messaging/worker_command_line.h"

#include "common/text.h"

namespace qor::protocol {

std::string WorkerCommandLine::Join(const WorkerRequest& request) {
  std::string text = request.connection_string + "," + request.database + "," + request.table +
                     "," + request.log_directory + "," + request.bus_component;
  if (request.silent) text += ",silent";
  return text;
}

WorkerCommandLine WorkerCommandLine::Split(std::string_view text) {
  WorkerCommandLine line;
  line.items_ = qor::Split(text, ',');
  return line;
}

std::string WorkerCommandLine::Item(std::size_t index) const { return Trim(RawItem(index)); }

std::string WorkerCommandLine::RawItem(std::size_t index) const {
  // An index past the end gives "" instead of throwing. So a short line such as "a,,t,/l,cn=x"
  // still yields BusComponent "cn=x, ".
  return index < items_.size() ? items_[index] : "";
}

std::string WorkerCommandLine::BusComponent() const { return Item(4) + ", " + Item(5); }

bool WorkerCommandLine::SilentMode() const { return items_.size() > 6 && !items_[6].empty(); }

WorkerRequest WorkerCommandLine::Request() const {
  WorkerRequest request;
  request.connection_string = Item(0);
  request.database = Item(1);
  request.table = Item(2);
  request.log_directory = Item(3);
  request.bus_component = BusComponent();
  request.silent = SilentMode();
  return request;
}

}  // namespace qor::protocol
