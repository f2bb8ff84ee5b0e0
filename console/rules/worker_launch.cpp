#include "console/rules/worker_launch.h"

#include <cstdlib>
#include <filesystem>

#include "common/connection_string.h"
#include "messaging/worker_command_line.h"

namespace qor::console {

std::string WorkerProgram(const std::string& console_directory) {
  if (const char* program = std::getenv(kWorkerVariable); program != nullptr && *program) {
    return program;
  }
  return (std::filesystem::path(console_directory) / kWorkerProgramName).string();
}

WorkerLaunch BuildWorkerLaunch(const LoginSettings& settings, const std::string& table,
                               const std::string& program) {
  WorkerLaunch launch;
  launch.program = program;
  protocol::WorkerRequest request;
  request.connection_string = settings.WorkerConnectionString();
  request.database = settings.database;
  request.table = table;
  request.log_directory = settings.logDirectory;
  request.bus_component = settings.busComponentName;
  launch.argument = protocol::WorkerCommandLine::Join(request);
  // A command line is readable by every local user; a process's environment only by its owner.
  launch.environment.emplace_back(kDbPasswordVariable, settings.password);
  return launch;
}

std::string WorkerNotStartedMessage(const std::string& table, const std::string& reason) {
  return " Data copy of Table " + table + " could not be started: " + reason;
}

}  // namespace qor::console
