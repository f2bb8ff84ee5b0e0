/*
 * Drives the console after login. Open connects, loads the settings and the operations, hooks the
 * progress and cut-off callbacks, starts the socket listening, then creates the own instance and
 * the timer lead. Tick asks SyncTimer which tables are due and launches workers only while this
 * console leads; CheckLead runs TimerLead::Try again on lead_timer_ when the lead is shared.
 * RefreshOperations reloads operations_ when a copy first shows progress, when one ends, and after
 * a claim release, and reports through operations_changed_. Methods that write entries through
 * own_instance_ need Open to have passed.
 */
#include "console/session/console_session.h"

#include <cstdio>

#include "common/date_time.h"
#include "common/error.h"
#include "common/text.h"
#include "common/variant.h"
#include "console/rules/claim_release.h"
#include "console/rules/console_catalogue.h"
#include "console/session/start_worker.h"

namespace qor::console {

ConsoleSession::ConsoleSession(LoginSettings& settings, ConsoleHost& host, Prompt& prompt,
                               Options options)
    : settings_(settings),
      host_(host),
      prompt_(prompt),
      options_(std::move(options)),
      server_(host) {
  // An empty starter in Options falls back to StartWorker, so a caller sets one only to replace
  // it.
  if (!options_.start_worker) {
    options_.start_worker = [](const WorkerLaunch& launch) { StartWorker(launch); };
  }
  tmr_getdata_.setObjectName("tmr_getdata");
  tmr_getdata_.setInterval(options_.tick_ms);
  connect(&tmr_getdata_, &QTimer::timeout, this, &ConsoleSession::Tick);
  // The interval is set here, but lead_timer_ starts only in Open, and only when the lead is
  // shared.
  lead_timer_.setInterval(LeadRetryMs());
  connect(&lead_timer_, &QTimer::timeout, this, &ConsoleSession::CheckLead);
}

ConsoleSession::~ConsoleSession() {
  // The timers stop before the instance is released, so no Tick or CheckLead runs against a
  // released instance.
  tmr_getdata_.stop();
  lead_timer_.stop();
  own_instance_.reset();
}

bool ConsoleSession::Open() {
  try {
    connection_.Open(settings_.connectionString);
    if (!settings_.database.empty()) connection_.SetDefaultDatabase(settings_.database);
  } catch (...) {
    prompt_.ShowMessage(CurrentError().description(), MessageIcon::kNone);
    return false;
  }
  // A failed settings load ends Open early: nothing listens yet and no instance exists.
  if (!LoadSettings()) return false;
  tables_.TakeLoadedAsSaved();
  RefreshOperations();
  ListenToProgress();
  // A client cut off by the server is said once, in the alert box where the operator looks.
  server_.OnCutOff([this](const std::string& why) {
    if (own_instance_) own_instance_->WriteToAlertBox(Variant(DateTime::Now()), why);
  });
  try {
    server_.Listen();
  } catch (...) {
    prompt_.ShowMessage(CurrentError().description(), MessageIcon::kNone);
    return false;
  }
  // The own instance comes only after every step that can fail, so Open never leaves one behind
  // when it returns false.
  own_instance_ = std::make_unique<clsMessHandler>(host_);
  lead_ = std::make_unique<TimerLead>(settings_.connectionString, settings_.database);
  // CheckLead runs once at once, whatever shared() says; only a shared lead is tried again on the
  // timer.
  CheckLead();
  if (lead_->shared()) lead_timer_.start();
  return true;
}

bool ConsoleSession::LoadSettings() {
  try {
    tables_.Load(connection_);
    return true;
  } catch (...) {
    prompt_.ShowMessage(CurrentError().description(), MessageIcon::kNone);
    return false;
  }
}

// The operations are reloaded even when the settings failed to load; the result reports the
// settings only.
bool ConsoleSession::Refresh() {
  const bool loaded = LoadSettings();
  RefreshOperations();
  return loaded;
}

void ConsoleSession::ListenToProgress() {
  ConsoleHost::ProgressListener listener;
  listener.reported = [this](const std::string& table, long long rows, double elapsed) {
    // The catalogue is looked up in lower case, so a progress report may name the table in any
    // case; a table outside the catalogue is ignored.
    const std::optional<int> index = CatalogueIndex(ToLower(table));
    if (!index) return;
    // `first` is taken before Progress records this report. A table's first report leads to a full
    // reload; its later reports only notify for its own index.
    const bool first = !operations_[*index].progress;
    operations_.Progress(table, rows, elapsed);
    if (first) {
      // A copy seen for the first time: its claim is in tstables now.
      RefreshOperations();
    } else if (operations_changed_) {
      operations_changed_(index);
    }
  };
  listener.ended = [this](const std::string& table) {
    operations_.ProgressEnded(table);
    // Its run is in the history now, and its claim released.
    RefreshOperations();
  };
  listener.list = [this] { return ProgressListText(operations_); };
  host_.SetProgressListener(std::move(listener));
}

void ConsoleSession::RefreshOperations() {
  try {
    operations_.Load(connection_);
    operations_unreadable_ = false;
  } catch (const Error& e) {
    // A lasting failure is said once on stderr, not at every refresh; after a failure operations_
    // keeps what it last read.
    if (!operations_unreadable_) {
      std::fprintf(stderr, "QORServer: the run history and the claims cannot be read: %s\n",
                   EscapeControls(e.description(), kEchoLimit, false).c_str());
    }
    operations_unreadable_ = true;
  }
  // This runs even after a failed load, with nothing for the index, meaning every table.
  if (operations_changed_) operations_changed_(std::nullopt);
}

void ConsoleSession::AddMessage(const std::string& message) {
  // own_instance_ is dereferenced without a check, so AddMessage, and with it StartTimer,
  // StopTimer and CheckLead's messages, needs Open to have created it.
  own_instance_->writeToMessageBox(Variant(DateTime::Now()), message);
}

void ConsoleSession::StartTimer() {
  AddMessage("Timer Started");
  sync_timer_.Start();
  tmr_getdata_.start();
}

void ConsoleSession::StopTimer() {
  AddMessage("Timer Stopped");
  tmr_getdata_.stop();
  sync_timer_.Stop(tables_);
}

void ConsoleSession::Tick() {
  const std::vector<int> due = SyncTimer::Tick(tables_);
  // A tick with nothing due returns before touching the lead, so the lead is asked about only when
  // some worker would start.
  if (due.empty()) return;
  // A leader that lost its session since the last look may no longer hold the lead.
  if (!lead_) return;
  if (lead_->shared()) CheckLead();
  if (lead_->state() != LeadState::kLeading) return;
  for (int index : due) LaunchWorker(index);
}

void ConsoleSession::CheckLead() {
  if (!lead_) return;
  const LeadState before = lead_->state();
  const std::string leader_before = lead_->leader();
  const LeadState now = lead_->Try();
  // When neither the state nor the leader's name changed, nothing is said or signalled, so the
  // retry timer stays quiet.
  if (now == before && lead_->leader() == leader_before) return;
  if (lead_->shared()) {
    if (now == LeadState::kLeading) {
      AddMessage("This console leads the timer: it starts the workers that are due");
    } else {
      // The message reuses LeadText without its "standing by: " prefix: with the leader "host-b"
      // it reads "This console stands by: the timer runs on host-b".
      AddMessage("This console stands by: " +
                 LeadText().substr(std::string("standing by: ").size()));
    }
  }
  if (lead_changed_) lead_changed_();
}

std::string ConsoleSession::LeadText() const {
  if (!lead_) return "";
  switch (lead_->state()) {
    case LeadState::kLeading:
      return "";
    case LeadState::kStandingBy:
      return "standing by: the timer runs on " +
             (lead_->leader().empty() ? std::string("another console") : lead_->leader());
    case LeadState::kNoDatabase:
      return "standing by: the database cannot be reached to lead the timer (" +
             EscapeControls(lead_->problem(), kEchoLimit, false) + ")";
  }
  // This is reached only for a state value that no case above names.
  return "";
}

void ConsoleSession::LaunchWorker(int index) {
  const std::string table(TableCatalogue()[index].name);
  try {
    // The launch is built from settings_ at each call, so the current login settings reach every
    // worker.
    options_.start_worker(
        BuildWorkerLaunch(settings_, table, WorkerProgram(options_.console_directory)));
  } catch (...) {
    // The design starts the worker blindly; a copy that silently never happens would only be
    // noticed when its data goes stale.
    own_instance_->WriteToAlertBox(Variant(DateTime::Now()),
                                   WorkerNotStartedMessage(table, CurrentError().description()));
  }
}

void ConsoleSession::ReleaseClaim(int index) {
  try {
    ReleaseDeadClaim(prompt_, connection_,
                     std::string(TableCatalogue()[static_cast<std::size_t>(index)].name),
                     settings_.logDirectory);
  } catch (...) {
    prompt_.ShowMessage(CurrentError().description(), MessageIcon::kNone);
  }
  // The work shown is read again whether the release succeeded or failed.
  RefreshOperations();
}

ExitDecision ConsoleSession::AskToExit() {
  // The guard gets a callable rather than a number, so it can read the instance count at the
  // moment it needs it.
  return console::AskToExit(prompt_, [this] { return InstanceCount(); });
}

void ConsoleSession::WriteHistoriesAtExit() {
  // Like AddMessage, this dereferences own_instance_ and needs Open to have passed.
  own_instance_->writeMessBoxToLog();
  host_.CloseAlerts();
}

}  // namespace qor::console
