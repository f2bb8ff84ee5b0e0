/*
 * Launches a worker as a detached process with one argument and an extended environment, returning
 * its process id or throwing an Error that names the program.
 */
#include "console/session/start_worker.h"

#include <QProcess>
#include <QProcessEnvironment>

#include "common/error.h"
#include "common/error_numbers.h"

namespace qor::console {

qint64 StartWorker(const WorkerLaunch& launch) {
  QProcess process;
  process.setProgram(QString::fromStdString(launch.program));
  process.setArguments({QString::fromStdString(launch.argument)});
  // Starting from the console's own environment, the inserted names add to it or replace values of
  // the same name.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : launch.environment) {
    environment.insert(QString::fromStdString(name), QString::fromStdString(value));
  }
  process.setProcessEnvironment(environment);
  // Standard input is the null device, so the worker never reads the console's terminal.
  process.setStandardInputFile(QProcess::nullDevice());
  qint64 pid = 0;
  // pid is filled only when the start succeeds.
  if (!process.startDetached(&pid)) {
    throw Error(
        kCannotCreateObject, "QORServer",
        "Cannot start the worker " + launch.program + ": " + process.errorString().toStdString());
  }
  return pid;
}

}  // namespace qor::console
