// The guard and the question of the console's exit procedure ("&Exit", or closing the main
// window): no exit while a worker holds a clsMessHandler instance, and none without the
// operator's Yes.
#pragma once

#include <functional>

#include "common/prompt.h"

namespace qor::console {

inline constexpr const char* kJobsInProgressMessage =
    "Cannot close Application!\r\nOne or More Data Copy Jobs are in Progress";
inline constexpr const char* kExitQuestion = "Are you sure to close the Application";

enum class ExitDecision {
  kJobsInProgress,  // a worker is connected: the console stays open
  kDeclined,        // the operator answered No: the console stays open
  kConfirmed,       // Yes: the boxes go to their history files and the console ends
};

// Copy jobs are in progress while the instance counter is above 1 (the console's own instance
// and one per connected worker).
inline bool JobsInProgress(int instance_count) { return instance_count > 1; }

// Shows kJobsInProgressMessage when jobs are in progress, else asks kExitQuestion with No as
// the default. The guard holds at the moment the console would end, not only when it asks: the
// question leaves the console serving (its timer may start workers, workers may connect), so
// after Yes the counter (`instance_count`, read at each step) is looked at again, and a worker
// connected meanwhile keeps the console open with kJobsInProgressMessage.
ExitDecision AskToExit(Prompt& prompt, const std::function<int()>& instance_count);

}  // namespace qor::console
