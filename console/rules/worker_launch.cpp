#include "console/rules/worker_launch.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/connection_string.h"
#include "messaging/worker_command_line.h"

namespace qor::console {

std::string WorkerProgram(const std::string& console_directory) {
  if (const char* program = std::getenv(kWorkerVariable); program != nullptr && *program) {
    return program;
  }
  // The worker in the console's current directory, as it is at this launch, comes first; a
  // Linux current directory seldom holds programs, so the installed layout (the worker beside
  // the console's own executable) serves when it is not there.
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec) / kWorkerProgramName;
  if (!ec && std::filesystem::is_regular_file(here, ec) && access(here.c_str(), X_OK) == 0) {
    return here.string();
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
