/*
 * Runs an operator-given program once for each alert, feeding the alert's JSON on its standard
 * input. Send queues alerts up to a limit, and StartNext launches the next one only when none
 * runs. Finished or Failed end a run, and Done frees the process later and schedules the next
 * start, so alerts run one at a time in order. A single-shot deadline kills a run that takes too
 * long, and failures are logged with the tail of the program's output.
 */
#include "console/session/alert_command.h"

#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <optional>

#include "common/text.h"

namespace qor::console {
namespace {

// The end of the command's output that a failure's log line quotes.
constexpr qsizetype kOutputKept = 400;

}  // namespace

AlertCommand::AlertCommand(Options options, std::function<void(const std::string& line)> log)
    : options_(std::move(options)), log_(std::move(log)) {
  deadline_.setSingleShot(true);
  // The timeout sets killed_ so that Finished reports the time limit rather than a crash; a
  // timeout that fires when no process is current does nothing.
  connect(&deadline_, &QTimer::timeout, this, [this] {
    if (!process_) return;
    killed_ = true;
    process_->kill();
  });
}

AlertCommand::~AlertCommand() {
  deadline_.stop();
  if (process_) {
    log_("the console ends while the alert command runs: it is killed");
    // Signals are cut first, so Finished, Failed and Done cannot run on an object being destroyed;
    // the kill is then awaited for up to 5 s.
    process_->disconnect();
    process_->kill();
    process_->waitForFinished(5000);
  }
  if (!queue_.empty()) {
    log_("the console ends with " + std::to_string(queue_.size()) +
         " alert(s) not given to the alert command");
  }
}

std::optional<int> AlertCommand::TimeoutSeconds(const char* text) {
  // Unset or empty gives the default; otherwise only plain digits from 1 to 86400 are accepted.
  // "30" gives 30, while "0", "+5", " 5", "10s" and "90000" give nullopt.
  if (text == nullptr || *text == '\0') return kDefaultAlertCommandSeconds;
  const std::string_view view(text);
  int seconds = 0;
  auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), seconds);
  if (ec != std::errc() || end != view.data() + view.size() || seconds < 1 || seconds > 86400) {
    return std::nullopt;
  }
  return seconds;
}

// An empty result means the program can be run; any other text completes a sentence about the
// program.
std::string AlertCommand::ProgramProblem(const std::string& program) {
  const std::filesystem::path path(program);
  if (!path.is_absolute()) return "is not an absolute path (it runs without a shell)";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return "is no file";
  if (::access(program.c_str(), X_OK) != 0) return "is not executable";
  return "";
}

void AlertCommand::Send(std::string json) {
  // When the queue is full, the new alert is the one dropped, and the total of drops so far is
  // logged.
  if (queue_.size() >= options_.queue_limit) {
    ++dropped_;
    log_("the alert command's queue is full (" + std::to_string(options_.queue_limit) +
         " alerts wait): an alert is dropped, " + std::to_string(dropped_) + " so far");
    return;
  }
  queue_.push_back(std::move(json));
  // While a run is in progress the alert waits, and Done schedules the next start.
  if (!process_) StartNext();
}

void AlertCommand::StartNext() {
  if (process_ || queue_.empty()) return;
  const std::string json = std::move(queue_.front());
  queue_.pop_front();
  ++started_;
  killed_ = false;
  output_.clear();
  process_ = std::make_unique<QProcess>();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* secret : kSecretVariables) environment.remove(secret);
  process_->setProcessEnvironment(environment);
  // Standard output and standard error are merged, so the quoted tail holds both.
  process_->setProcessChannelMode(QProcess::MergedChannels);
  connect(process_.get(), &QProcess::readyRead, this, [this] {
    output_ += process_->readAll();
    // Only the last kOutputKept bytes are kept: 1000 bytes of output leave bytes 601 to 1000.
    if (output_.size() > kOutputKept) output_ = output_.right(kOutputKept);
  });
  connect(process_.get(), &QProcess::finished, this, &AlertCommand::Finished);
  connect(process_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    // A crash or a kill ends in finished() too; a program that never started does not.
    if (error == QProcess::FailedToStart) {
      Failed("could not be started: " + process_->errorString().toStdString());
    }
  });
  // The program itself, its path as the operator gave it: no shell reads it.
  process_->setProgram(QString::fromStdString(options_.program));
  process_->start(QIODevice::ReadWrite);
  // When errorOccurred was handled during start(), Failed and Done have already released process_,
  // so nothing is written and no deadline starts.
  if (!process_) return;  // it failed to start at once
  process_->write(QByteArray::fromStdString(json));
  // Closing the write channel gives the program end of input right after the JSON.
  process_->closeWriteChannel();
  deadline_.start(options_.timeout_ms);
}

void AlertCommand::Finished(int exit_code, QProcess::ExitStatus status) {
  // With no current process, the run has already been ended through Failed.
  if (!process_) return;
  if (killed_) {
    // timeout_ms is shown in seconds: 30000 becomes "30 s" and 1500 becomes "1.5 s".
    Failed("was killed at its time limit of " +
           QString::number(options_.timeout_ms / 1000.0).toStdString() + " s");
  } else if (status != QProcess::NormalExit) {
    Failed("crashed");
  } else if (exit_code != 0) {
    Failed("ended with status " + std::to_string(exit_code));
  } else {
    Done();
  }
}

void AlertCommand::Failed(const std::string& why) {
  ++failed_;
  // Output not yet read is collected before Done releases the process.
  output_ += process_->readAll();
  std::string line = "the alert command " + EchoInput(options_.program) + " " + why;
  const std::string said = Trim(output_.right(kOutputKept).toStdString());
  if (!said.empty()) line += "; it wrote: " + EscapeControls(said, kOutputKept, false);
  log_(line);
  Done();
}

void AlertCommand::Done() {
  deadline_.stop();
  // Disconnecting keeps late signals from the released process away from this object.
  process_->disconnect();
  // Not inside the process's own signal.
  process_.release()->deleteLater();
  // The next alert starts from the event loop after the finished signal returns, not nested inside
  // it.
  QTimer::singleShot(0, this, &AlertCommand::StartNext);
}

}  // namespace qor::console
