/*
 * Runs the console without a window. It takes the console lock, logs in with the config file's
 * values and an optional password from the environment, and builds the boxes, the session and the
 * signals inside the login's open-main-window step. It then runs the Qt event loop until a
 * termination signal ends it. The first SIGTERM or SIGINT stops the session's timer and either
 * finishes at once or waits, through the boxes' instance counter, up to stop_timeout_seconds; a
 * second signal ends without waiting. Finish runs once, writes the histories and ends the event
 * loop with the status that Run returns.
 */
#include "console/session/headless.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "common/connection_string.h"
#include "common/error.h"
#include "common/terminal_prompt.h"
#include "console/rules/config_file.h"
#include "console/rules/console_lock.h"
#include "console/rules/login.h"
#include "console/session/console_session.h"
#include "console/session/headless_boxes.h"
#include "console/session/termination_signals.h"

namespace qor::console {
namespace {

constexpr const char* kProgramName = "QORServer";

// Every operator line goes to standard error behind the program's name.
std::ostream& Say() { return std::cerr << kProgramName << ": "; }

// Any value other than SIGINT is named SIGTERM.
const char* SignalName(int signal) { return signal == SIGINT ? "SIGINT" : "SIGTERM"; }

// The console from its login to its end on a signal.
class HeadlessConsole {
 public:
  explicit HeadlessConsole(const HeadlessOptions& options)
      : options_(options), prompt_(kProgramName, std::cerr, nullptr) {}

  int Run();

 private:
  bool LogIn();
  // The alerts beyond the boxes and the metrics; false, said, when the metrics cannot be served.
  bool StartSignals();
  void Received(int signal);
  void Finish(int status);

  // A reference: the options given to RunHeadless must outlive the console, which they do since
  // the console is a temporary inside that call.
  const HeadlessOptions& options_;
  TerminalPrompt prompt_;
  LoginSettings settings_;  // the console's one LoginSettings
  // Optional because they are built only inside the login's step. Members are destroyed in reverse
  // order, so the signals go before the session, and the session before the boxes it was built on.
  std::optional<HeadlessBoxes> boxes_;
  std::optional<ConsoleSession> session_;
  std::optional<ConsoleSignals> signals_;
  // Single-shot deadline, armed only when a signal has to wait for workers.
  QTimer stop_deadline_;
  // Set by the first signal, so that a second one ends at once.
  bool stopping_ = false;
  // Set by Finish; later signals, counter changes and the deadline then do nothing.
  bool finished_ = false;
};

// True only when the login reports kLoggedIn and the open step both opened the session and started
// the signals.
bool HeadlessConsole::LogIn() {
  std::error_code ec;
  // The error_code overload does not throw, so a path that cannot be examined is reported like a
  // missing file.
  if (!std::filesystem::is_regular_file(options_.config_file, ec)) {
    Say() << "no " << kConfigFileName << " at " << options_.config_file.string()
          << ": the headless console logs in with the values that a login in the window "
             "saved there (see --help)\n";
    return false;
  }
  // Nobody is there to type what the file lacks: a field it leaves empty would be blamed on the
  // login's first check ("DSN should be specified") instead of on the file.
  if (std::optional<std::string> problem = ConfigFileProblem(options_.config_file)) {
    Say() << *problem << "\n";
    return false;
  }
  LoginFields fields;
  ReadConfigFile(options_.config_file, fields);
  // When set, the variable replaces whatever password the file gave; when unset, the file's value
  // stays.
  if (const char* password = std::getenv(kDbPasswordVariable)) fields.password = password;

  // Written by the step below through the reference capture; it stays false if the login never
  // reaches that step.
  bool opened = false;
  Login::Steps steps;
  steps.open_main_window = [&](const LoginSettings& kept, const std::string& database_field,
                               const std::string& reported_database) {
    // Kept in a member first, because the boxes hold a reference to settings_.logDirectory for
    // their whole life.
    settings_ = kept;
    boxes_.emplace(settings_.logDirectory, std::cout, std::cerr);
    ConsoleSession::Options session_options;
    session_options.console_directory = options_.console_directory;
    session_options.tick_ms = options_.tick_ms;
    session_.emplace(settings_, *boxes_, prompt_, std::move(session_options));
    // The signals start only when the session opened, by short-circuit.
    opened = session_->Open() && StartSignals();
    if (opened) {
      Say() << MainWindowCaption("logged in", database_field, reported_database)
            << "; serving the workers at " << session_->server().socketPath().toStdString() << "\n";
    }
  };
  Login login(prompt_, options_.config_file, std::move(steps));
  return login.Run(fields) == Login::Outcome::kLoggedIn && opened;
}

bool HeadlessConsole::StartSignals() {
  SignalsOptions options = options_.signals_options;
  // Nobody watches a window here: the system's log is where an operator looks.
  options.journal = true;
  // Needs the session and boxes that the login's step has just made.
  signals_.emplace(*session_, *boxes_, std::move(options));
  // Only Error is turned into false; any other exception leaves the method.
  try {
    signals_->Start();
    return true;
  } catch (const Error& e) {
    Say() << e.description() << "\n";
    return false;
  }
}

int HeadlessConsole::Run() {
  std::optional<ConsoleLock> lock;
  try {
    // The lock lives in this local until Run returns, that is, after the session has been reset
    // below.
    lock.emplace();
  } catch (const Error& e) {
    Say() << e.description() << "\n";
    return kHeadlessCannotStart;
  }
  if (!LogIn()) return kHeadlessCannotStart;

  // Kept alive through exec, so each signal reaches Received on the event loop.
  TerminationSignals termination([this](int signal) { Received(signal); });
  stop_deadline_.setSingleShot(true);
  QObject::connect(&stop_deadline_, &QTimer::timeout, [this] {
    Say() << boxes_->InstanceCount() - 1 << " worker(s) still hold an instance after "
          << options_.stop_timeout_seconds << " s; ending without them\n";
    Finish(kHeadlessWorkersLeft);
  });
  session_->StartTimer();
  Say() << "the timer runs, one tick every " << options_.tick_ms / 1000.0
        << " s; SIGTERM or SIGINT ends the console\n";
  // Returns the status that Finish passed to QCoreApplication::exit.
  const int status = QCoreApplication::exec();
  // The signals go first because they are built on the session.
  signals_.reset();
  session_.reset();
  return status;
}

void HeadlessConsole::Received(int signal) {
  if (finished_) return;
  if (stopping_) {
    Say() << SignalName(signal) << " again: ending without waiting for the workers\n";
    Finish(kHeadlessWorkersLeft);
    return;
  }
  stopping_ = true;
  Say() << SignalName(signal) << " received: the timer stops\n";
  session_->StopTimer();
  // Nothing in progress: ends at once with kHeadlessStopped.
  if (!JobsInProgress(boxes_->InstanceCount())) {
    Finish(kHeadlessStopped);
    return;
  }
  Say() << "waiting up to " << options_.stop_timeout_seconds << " s for "
        << boxes_->InstanceCount() - 1 << " worker(s) that hold an instance\n";
  // Runs after every change of the counter, releases included, until Finish clears it.
  boxes_->OnInstanceCount([this](int count) {
    if (JobsInProgress(count)) return;
    // Not inside the instance's release: the histories are written once it is done.
    QTimer::singleShot(0, [this] {
      // Checked again, because the count may have risen before this deferred call runs.
      if (!JobsInProgress(boxes_->InstanceCount())) Finish(kHeadlessStopped);
    });
  });
  // Seconds to milliseconds: the default 60 gives 60000.
  stop_deadline_.start(options_.stop_timeout_seconds * 1000);
}

void HeadlessConsole::Finish(int status) {
  if (finished_) return;
  finished_ = true;
  stop_deadline_.stop();
  // Drops the callback that captures this, so a later release cannot schedule another check.
  boxes_->OnInstanceCount(nullptr);
  // The histories are written before the loop ends, while the session still exists.
  session_->WriteHistoriesAtExit();
  Say() << "the boxes are saved in " << settings_.logDirectory << "; ended\n";
  QCoreApplication::exit(status);
}

}  // namespace

// The console is a temporary that lives until Run returns its status.
int RunHeadless(const HeadlessOptions& options) { return HeadlessConsole(options).Run(); }

}  // namespace qor::console
