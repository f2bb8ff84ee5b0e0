// What the console does once the login has passed, whichever front it runs with (the main
// window, or the headless mode): its own connection and the tables' settings, the timer
// `tmr_getdata` that starts the workers that are due, "S&ynchronize Now"'s launch, the
// clsMessHandler socket with the console's own instance, and the exit procedure.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/prompt.h"
#include "console/rules/exit_guard.h"
#include "console/rules/login_settings.h"
#include "console/rules/mess_handler.h"
#include "console/rules/operations_view.h"
#include "console/rules/sync_timer.h"
#include "console/rules/table_settings.h"
#include "console/rules/timer_lead.h"
#include "console/rules/worker_launch.h"
#include "console/session/console_host.h"
#include "console/session/mess_handler_server.h"
#include "localdb/connection.h"

namespace qor::console {

class ConsoleSession : public QObject {
 public:
  // Starts a worker, detached and never waited for; throws Error saying why it could not.
  using WorkerStarter = std::function<void(const WorkerLaunch& launch)>;

  struct Options {
    // Where the worker program QORDbSync is looked for when $QOR_WORKER names none: the
    // folder of the console's own executable.
    std::string console_directory;
    WorkerStarter start_worker;  // none: StartWorker (start_worker.h)
    int tick_ms = kTimerTickMs;
  };

  // REQUIRES: `settings` (the console's one LoginSettings), `host` and `prompt` outlive the
  // session; the process holds the ConsoleLock.
  ConsoleSession(LoginSettings& settings, ConsoleHost& host, Prompt& prompt, Options options);
  // Stops the timer and the socket, releases the console's own instance, closes the
  // connection. Writes no history.
  ~ConsoleSession() override;
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  // The start-up, once: opens the console's own connection (the login's connection string,
  // then its database), loads the settings, takes them as saved with every timer count at 1,
  // serves clsMessHandler and creates the console's own instance (the counter reads 1). A
  // failure shows its description through the prompt and returns false: the console must end.
  bool Open();

  TableSettings& tables() { return tables_; }
  localdb::Connection& connection() { return connection_; }
  // The console's own instance. REQUIRES: Open() passed.
  clsMessHandler& MessageHandler() { return *own_instance_; }
  MessHandlerServer& server() { return server_; }
  int InstanceCount() const { return host_.InstanceCount(); }

  // Loads the settings again (the saved values stay), and what the console shows of the work
  // (the last runs and the claims). A failure of the settings shows its description and
  // returns false; what was read before it stays loaded.
  bool Refresh();

  // The tables' last runs, copies in progress and claims.
  const OperationsView& operations() const { return operations_; }
  // Reads the last runs and the claims again. A failure is said on standard error, once until
  // a read succeeds: the settings and the copies go on without it.
  void RefreshOperations();
  // Runs whenever what operations() holds changed: `index` the table it changed for, or
  // nothing when it may have changed for every table.
  void OnOperationsChanged(std::function<void(std::optional<int> index)> changed) {
    operations_changed_ = std::move(changed);
  }

  // "Start &Timer": the entry "Timer Started"; the timer runs, the counts unchanged.
  void StartTimer();
  // "St&op Timer": the entry "Timer Stopped"; the timer stops and every count is 1.
  void StopTimer();
  bool TimerRunning() const { return sync_timer_.running(); }
  // One tick of `tmr_getdata`: a worker for every table that is due, when this console leads
  // the timer (timer_lead.h); one that stands by keeps its counts and starts none.
  void Tick();

  // Tries to lead the timer now (and again every LeadRetryMs()); tells the operator when this
  // console starts or stops leading.
  void CheckLead();
  LeadState lead() const { return lead_ ? lead_->state() : LeadState::kNoDatabase; }
  // How the console stands, for its title: empty when it leads or when there is no lead to
  // take (SQLite); else "standing by: ..." with the console that leads, when known.
  std::string LeadText() const;
  // Runs whenever lead() changed.
  void OnLeadChanged(std::function<void()> changed) { lead_changed_ = std::move(changed); }
  QTimer& tmr_getdata() { return tmr_getdata_; }

  // A worker for the table at `index` ("S&ynchronize Now", or a due table), with the login's
  // settings; the counts stay. A worker that cannot be started gives an alert box entry
  // naming the table and the reason.
  void LaunchWorker(int index);

  // "Release claim" for the table at `index` (claim_release.h); a failure shows its
  // description. The work shown is read again after it.
  void ReleaseClaim(int index);

  // The exit procedure's guard and question.
  ExitDecision AskToExit();
  // After a confirmed exit: the message box goes to "MessageBoxLog.txt", and the alert box,
  // if open, is closed, which writes "AlertBoxLog.txt".
  void WriteHistoriesAtExit();

 private:
  bool LoadSettings();
  // The workers' progress comes to operations_ from the host.
  void ListenToProgress();
  void AddMessage(const std::string& message);

  LoginSettings& settings_;
  ConsoleHost& host_;
  Prompt& prompt_;
  Options options_;
  localdb::Connection connection_;
  TableSettings tables_;
  SyncTimer sync_timer_;
  OperationsView operations_;
  std::function<void(std::optional<int>)> operations_changed_;
  bool operations_unreadable_ = false;
  QTimer tmr_getdata_;
  std::unique_ptr<TimerLead> lead_;  // from Open() on
  QTimer lead_timer_;
  std::function<void()> lead_changed_;
  MessHandlerServer server_;
  std::unique_ptr<clsMessHandler> own_instance_;
};

}  // namespace qor::console
