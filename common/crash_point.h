// Points at which a fault test ends the process as a kill at that moment would, or stops it as
// a stalled process (swapped out, waiting on a hung disk or network) would be stopped.
#pragma once

#include <string_view>

namespace qor {

// The variable that arms a point for a kill: "NAME" ends the process the first time it passes
// the point NAME, "NAME:N" the N-th time. Only fault tests set it.
inline constexpr const char* kCrashAtVariable = "QOR_CRASH_AT";
// The variable that arms a point for a stop, with the same values: the process stops itself
// there with SIGSTOP, and goes on when the test sends SIGCONT. Only fault tests set it.
inline constexpr const char* kPauseAtVariable = "QOR_PAUSE_AT";

// Ends the process with SIGKILL when $QOR_CRASH_AT names this pass of the point: nothing is
// flushed, closed or rolled back, as when the operating system kills it. Stops it with SIGSTOP
// when $QOR_PAUSE_AT names this pass. Costs a comparison when neither variable is set.
void CrashPoint(std::string_view name);

}  // namespace qor
