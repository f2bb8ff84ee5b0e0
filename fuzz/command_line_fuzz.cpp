// The worker's command line: any text splits into items that trim and rejoin without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/text.h"
#include "worker/start_up.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  qor::worker::CommandLine line = qor::worker::SplitCommandLine(text);
  // Splitting loses nothing but the separators.
  std::size_t length = line.items.empty() ? 0 : line.items.size() - 1;
  for (const std::string& item : line.items) length += item.size();
  if (length != text.size()) std::abort();
  for (std::size_t i = 0; i < 8; ++i) {
    std::string item = line.Item(i);
    if (!item.empty() && (item.front() == ' ' || item.back() == ' ')) std::abort();
  }
  line.BusComponent();
  line.SilentMode();
  // What a log echoes of an item stays within its bound and on one line.
  std::string echoed = qor::EchoInput(text);
  if (echoed.find('\n') != std::string::npos || echoed.find('\r') != std::string::npos) {
    std::abort();
  }
  if (echoed.size() > 4 * qor::kEchoLimit + 64) std::abort();
  return 0;
}
