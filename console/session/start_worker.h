// Starting a worker: a process of its own, detached and never waited for.
#pragma once

#include <QtGlobal>

#include "console/rules/worker_launch.h"

namespace qor::console {

// Starts `launch.program` with its one argument, in the console's current directory, with the
// console's environment plus `launch.environment`. Returns the worker's process id; throws
// Error naming the program when it cannot be started.
qint64 StartWorker(const WorkerLaunch& launch);

}  // namespace qor::console
