/*
 * Reads $QOR_LOAD_PATH, trims and lowercases it, and maps it to an AccessPath; unset, empty or
 * "native" gives kNative.
 */
#include "localdb/access_path.h"

#include <cstdlib>
#include <string>

#include "common/error.h"
#include "common/text.h"

namespace qor::localdb {

AccessPath AccessPathFromEnvironment() {
  const char* value = std::getenv(kAccessPathVariable);
  std::string text = value == nullptr ? "" : ToLower(TrimSpace(value));
  if (text.empty() || text == "native") return AccessPath::kNative;
  if (text == "odbc") return AccessPath::kOdbc;
  // Only a non-empty, unknown value reaches here, so `value` is non-null. The message quotes it
  // untrimmed, as set.
  throw Error(kValidationError, kAccessPathVariable,
              std::string(kAccessPathVariable) + " must be \"native\" or \"odbc\", not \"" +
                  std::string(value) + "\"");
}

}  // namespace qor::localdb
