// The worker's command line: any text splits into items that trim and rejoin without fault, and
// a request whose values each fit one item joins and splits back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/text.h"
#include "messaging/worker_command_line.h"

using qor::protocol::WorkerCommandLine;
using qor::protocol::WorkerRequest;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  WorkerCommandLine line = WorkerCommandLine::Split(text);
  // Splitting loses nothing but the separators.
  std::size_t length = line.size() == 0 ? 0 : line.size() - 1;
  for (std::size_t i = 0; i < line.size(); ++i) length += line.RawItem(i).size();
  if (length != text.size()) std::abort();
  for (std::size_t i = 0; i < 8; ++i) {
    std::string item = line.Item(i);
    if (!item.empty() && (item.front() == ' ' || item.back() == ' ')) std::abort();
  }
  line.BusComponent();
  line.SilentMode();
  if (line.Complete()) {
    // What the worker read, joined again by the console's side, reads back the same.
    WorkerRequest request = line.Request();
    WorkerRequest again = WorkerCommandLine::Split(WorkerCommandLine::Join(request)).Request();
    bool fits = qor::protocol::FitsOneItem(request.connection_string) &&
                qor::protocol::FitsOneItem(request.database) &&
                qor::protocol::FitsOneItem(request.table) &&
                qor::protocol::FitsOneItem(request.log_directory);
    if (fits && !(again == request)) std::abort();
  }
  // What a log echoes of an item stays within its bound and on one line.
  std::string echoed = qor::EchoInput(text);
  if (echoed.find('\n') != std::string::npos || echoed.find('\r') != std::string::npos) {
    std::abort();
  }
  if (echoed.size() > 4 * qor::kEchoLimit + 64) std::abort();
  return 0;
}
