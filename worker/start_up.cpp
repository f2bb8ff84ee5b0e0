/*
 * Validates the worker's command line and runs one data copy, turning its outcome into an exit
 * status. RunStartUp splits the line and refuses an incomplete line, a table name that is not a
 * plain identifier or is too long, and a log directory that is not a directory. A valid request
 * goes to clsDataCopyHandler. Any exception thrown along the way is caught once and reported by
 * WriteStartupFailure, on standard error and in QORDBSynclog.txt.
 */
#include "worker/start_up.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "common/text.h"
#include "messaging/worker_command_line.h"
#include "operations/log_file.h"
#include "worker/tables/copy_context.h"

namespace qor::worker {

using operations::AppendToLog;
using operations::DateTimeText;
using operations::kLogItemLimit;
using operations::FallbackLogDirectory;

void WriteStartupFailure(const std::string& directory, const Error& error) {
  // Trimming makes a blank item, such as three spaces, count as empty, so the entry goes to the
  // fallback.
  std::string dir = Trim(directory);
  std::string entry = DateTimeText() + std::string(kCrLf) +
                      "Data Copy Failed:" + std::string(kCrLf) + "Error is - " +
                      std::to_string(error.number()) + ": " +
                      EscapeControls(error.description(), kLogItemLimit, true) + std::string(kCrLf);
  // Whoever started the worker by hand sees at once why it did not start.
  std::fprintf(stderr, "QORDbSync: could not start: %s\n",
               EscapeControls(error.description(), kLogItemLimit, false).c_str());
  // With no directory the fallback directory is used; when none is usable, only standard error
  // gets the entry.
  if (dir.empty()) {
    std::optional<std::filesystem::path> fallback = FallbackLogDirectory();
    if (!fallback) return;  // standard error has the entry
    AppendToLog(*fallback / "QORDBSynclog.txt", entry);
    return;
  }
  AppendToLog(std::filesystem::path(dir) / "QORDBSynclog.txt", entry);
}

int RunStartUp(const std::string& command_line, clsDataCopyHandler::MessHandlerFactory create,
               const DispatchTable& dispatch, erp::ComponentFactory* erp) {
  // Split runs outside the try so the catch can still read the raw fourth item.
  const protocol::WorkerCommandLine line = protocol::WorkerCommandLine::Split(command_line);
  try {
    if (!line.Complete()) {
      throw Error(kValidationError, "QOR Data Copy - Start",
                  "Invalid Number of Arguments, Expected 5 or More. " + std::string(kCrLf) +
                      " Application cannot Start");
    }
    const protocol::WorkerRequest request = line.Request();
    // The table name becomes a file name and names the local table in statements: refuse
    // anything but a plain name before either happens.
    if (!IsSqlIdentifier(request.table)) {
      throw Error(kValidationError, "QOR Data Copy - Start",
                  "Invalid table name '" + EchoInput(request.table) +
                      "': a table name holds only letters, digits and underscores");
    }
    if (request.table.size() > kTableNameLimit) {
      throw Error(kValidationError, "QOR Data Copy - Start",
                  "Invalid table name '" + EchoInput(request.table) +
                      "': a table name holds at most " + std::to_string(kTableNameLimit) +
                      " characters, this one " + std::to_string(request.table.size()));
    }
    // The error_code overload makes a path that cannot be examined count as missing instead of
    // throwing a filesystem error.
    std::error_code ec;
    if (!std::filesystem::is_directory(request.log_directory, ec)) {
      throw Error(kValidationError, "QOR Data Copy - Start",
                  "Log directory '" + EchoInput(request.log_directory) + "' does not exist");
    }
    clsDataCopyHandler handler(std::move(create), dispatch, erp);
    handler.HandleDataCopy(request);
    // A copy that ran and failed returns instead of throwing, so it exits with kExitCopyFailed and
    // writes no start-up entry.
    return handler.result() == kCopyFailed ? kExitCopyFailed : kExitCompleted;
  } catch (...) {
    // With fewer than four items there is no log directory: the temporary directory serves.
    WriteStartupFailure(line.RawItem(3), CurrentError());
    return kExitStartFailed;
  }
}

}  // namespace qor::worker
