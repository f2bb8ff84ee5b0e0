// What the console passes to a worker it starts: the program, its one argument (the command
// line that the worker splits at commas) and the variables added to its environment.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "console/rules/login_settings.h"

namespace qor::console {

// The variable that names another worker program than the one beside the console.
inline constexpr const char* kWorkerVariable = "QOR_WORKER";
inline constexpr const char* kWorkerProgramName = "QORDbSync";

struct WorkerLaunch {
  std::string program;
  // The worker's command line (messaging/worker_command_line.h): connection string, database,
  // table, log directory and bus component. The connection string carries no password.
  std::string argument;
  // Added to the console's own environment for the worker only: the password.
  std::vector<std::pair<std::string, std::string>> environment;
};

// The worker program: `$QOR_WORKER` when set, else QORDbSync in the current directory when an
// executable file of that name is there, else QORDbSync in `console_directory` (the folder of
// the console's own executable).
std::string WorkerProgram(const std::string& console_directory);

// The launch of a worker for `table` with the login's settings.
WorkerLaunch BuildWorkerLaunch(const LoginSettings& settings, const std::string& table,
                               const std::string& program);

// The alert box entry for a worker that could not be started: " Data copy of Table " + table +
// " could not be started: " + the reason.
std::string WorkerNotStartedMessage(const std::string& table, const std::string& reason);

}  // namespace qor::console
