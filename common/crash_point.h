// Points at which a fault test ends the process as a kill at that moment would.
#pragma once

#include <string_view>

namespace qor {

// The variable that arms a point: "NAME" ends the process the first time it passes the point
// NAME, "NAME:N" the N-th time. Only fault tests set it.
inline constexpr const char* kCrashAtVariable = "QOR_CRASH_AT";

// Ends the process with SIGKILL when $QOR_CRASH_AT names this pass of the point: nothing is
// flushed, closed or rolled back, as when the operating system kills it. Costs a comparison
// when the variable is unset.
void CrashPoint(std::string_view name);

}  // namespace qor
