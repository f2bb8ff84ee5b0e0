#include "common/crash_point.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace qor {
namespace {

struct Armed {
  std::string name;  // empty: no point is armed
  long pass = 1;
};

Armed ReadArmed() {
  Armed armed;
  const char* value = std::getenv(kCrashAtVariable);
  if (value == nullptr) return armed;
  std::string text = value;
  std::size_t colon = text.rfind(':');
  armed.name = text.substr(0, colon);
  if (colon != std::string::npos) armed.pass = std::atol(text.c_str() + colon + 1);
  return armed;
}

}  // namespace

void CrashPoint(std::string_view name) {
  static const Armed armed = ReadArmed();
  static std::atomic<long> passes{0};
  if (armed.name.empty() || name != armed.name) return;
  if (++passes == armed.pass) kill(getpid(), SIGKILL);
}

}  // namespace qor
