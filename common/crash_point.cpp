/*
 * Kills or stops the process at a named point when an environment variable arms it. Each variable
 * is read once, on the first CrashPoint call, into a name and a pass number. Each arm counts only
 * passes of its own name, so "NAME:3" fires on the third call with that name.
 */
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

Armed ReadArmed(const char* variable) {
  Armed armed;
  const char* value = std::getenv(variable);
  if (value == nullptr) return armed;
  std::string text = value;
  // Splitting at the last ":" lets a name contain colons. With no colon, substr keeps the whole
  // text and the pass stays 1.
  std::size_t colon = text.rfind(':');
  armed.name = text.substr(0, colon);
  if (colon != std::string::npos) armed.pass = std::atol(text.c_str() + colon + 1);
  return armed;
}

}  // namespace

void CrashPoint(std::string_view name) {
  static const Armed kill_at = ReadArmed(kCrashAtVariable);
  static const Armed pause_at = ReadArmed(kPauseAtVariable);
  static std::atomic<long> kill_passes{0};
  static std::atomic<long> pause_passes{0};
  if (!kill_at.name.empty() && name == kill_at.name && ++kill_passes == kill_at.pass) {
    kill(getpid(), SIGKILL);
  }
  if (!pause_at.name.empty() && name == pause_at.name && ++pause_passes == pause_at.pass) {
    kill(getpid(), SIGSTOP);
  }
}

}  // namespace qor
