// The operator's alert command (QOR_ALERT_COMMAND): a program that each alert is given to, as
// one line of JSON on its standard input, to mail it, post it to a chat, page someone.
//
// It runs without a shell, with the console's environment less the passwords (the command is
// the operator's script, not the console's: it gets the alert and nothing to log in with). One
// runs at a time; alerts that come meanwhile wait in a queue of a bounded length, and one that
// finds the queue full is dropped and counted. A run that passes its time limit is killed. A
// run that fails is said through the log callback; nothing of it ever stops the console.
#pragma once

#include <QObject>
#include <QProcess>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qor::console {

inline constexpr const char* kAlertCommandVariable = "QOR_ALERT_COMMAND";
// Seconds an alert command may run (default kDefaultAlertCommandSeconds).
inline constexpr const char* kAlertTimeoutVariable = "QOR_ALERT_TIMEOUT";
inline constexpr int kDefaultAlertCommandSeconds = 30;
// Alerts that wait while the command runs.
inline constexpr std::size_t kAlertQueueLimit = 100;

// The variables that never reach the command's environment.
inline constexpr const char* kSecretVariables[] = {"QOR_DB_PASSWORD", "QOR_ERP_PASSWORD",
                                                   "QOR_DIRECTORY_PASSWORD"};

class AlertCommand : public QObject {
 public:
  struct Options {
    std::string program;  // the command's path
    int timeout_ms = kDefaultAlertCommandSeconds * 1000;
    std::size_t queue_limit = kAlertQueueLimit;
  };
  // REQUIRES: `log` takes a line for the operator (the console writes it on standard error).
  AlertCommand(Options options, std::function<void(const std::string& line)> log);
  // Kills a run still going; says how many alerts were still waiting.
  ~AlertCommand() override;
  AlertCommand(const AlertCommand&) = delete;
  AlertCommand& operator=(const AlertCommand&) = delete;

  // Gives `json` to the command: at once when none runs, else after those queued before it,
  // or not at all (dropped) when the queue's limit of alerts wait already.
  void Send(std::string json);

  long long started() const { return started_; }
  long long failed() const { return failed_; }
  long long dropped() const { return dropped_; }
  // Whether a run is going or alerts wait.
  bool busy() const { return process_ != nullptr || !queue_.empty(); }

  // The seconds of QOR_ALERT_TIMEOUT: a whole number from 1 (default when unset); nothing for
  // another text.
  static std::optional<int> TimeoutSeconds(const char* text);
  // Why the console cannot use `program` as its alert command (not an absolute path, no file,
  // not executable), or empty when it can.
  static std::string ProgramProblem(const std::string& program);

 private:
  void StartNext();
  void Finished(int exit_code, QProcess::ExitStatus status);
  void Failed(const std::string& why);
  // The run is over: the next alert's run starts from the event loop.
  void Done();

  Options options_;
  std::function<void(const std::string&)> log_;
  std::deque<std::string> queue_;
  std::unique_ptr<QProcess> process_;
  QTimer deadline_;
  bool killed_ = false;
  QByteArray output_;  // what the run wrote, its end kept for the log
  long long started_ = 0;
  long long failed_ = 0;
  long long dropped_ = 0;
};

}  // namespace qor::console
