// QORServer: the operator console. It starts with its login window; a login that passes opens
// the main window, which serves "QORServer.clsMessHandler" to the workers until it closes.
// With --headless it runs without a window (headless.h).
#include <QApplication>
#include <QCoreApplication>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error.h"
#include "common/qt_prompt.h"
#include "common/text.h"
#include "console/rules/config_file.h"
#include "console/rules/console_catalogue.h"
#include "console/rules/console_lock.h"
#include "console/rules/login.h"
#include "console/rules/metrics_address.h"
#include "console/session/alert_command.h"
#include "console/session/allow_shrink.h"
#include "console/session/console_session.h"
#include "console/session/console_signals.h"
#include "console/session/headless.h"
#include "console/session/status.h"
#include "console/windows/frm_login.h"
#include "console/windows/frm_main.h"
#include "operations/claims.h"

namespace {

// Prefixes each line written to standard error and names the prompt that shows the window's
// messages.
constexpr const char* kProgramName = "QORServer";
// Exit statuses returned by main and RunWindow: kFailed when the console could not start, kUsage
// for a wrong argument or no display; a console that ran returns 0 or the event loop's result.
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Printed whole on standard output for --help or -h, which main checks before any other argument,
// so help is given even beside a wrong argument.
constexpr const char* kUsageText =
    "Usage: QORServer [--metrics HOST:PORT [--metrics-any]]\n"
    "       QORServer --headless [--stop-timeout SECONDS] [--metrics HOST:PORT [--metrics-any]]\n"
    "       QORServer --status [--json]\n"
    "       QORServer --allow-shrink TABLE\n"
    "\n"
    "The operator console of QOR sync. It opens its login window, where the operator names the\n"
    "local database (ODBC data source, database, user name, password), the ERP middleware\n"
    "connection (component name and organization) and the log directory. After the login the\n"
    "main window lists the seventeen tables with their sync settings, starts a worker\n"
    "(QORDbSync) for each table that is due on its timer or at once, and shows the workers'\n"
    "messages; the alerts window shows their failures.\n"
    "\n"
    "The login's fields but the password are kept in config.ini in the current directory;\n"
    "--headless logs in with them, so a login in the window (or config.ini written by hand,\n"
    "see the README) comes first.\n"
    "\n"
    "--headless            run without a window: log in with the values of config.ini and the\n"
    "                      password of QOR_DB_PASSWORD, start the timer and serve the workers;\n"
    "                      the message box's entries go to standard output, the alert box's\n"
    "                      and the console's own messages to standard error. SIGTERM or SIGINT\n"
    "                      stops the timer and ends the console once no worker is connected.\n"
    "--stop-timeout SECONDS  how long a signal waits for connected workers (default 60)\n"
    "--status              print each table's state and end: automatic or not, method,\n"
    "                      interval, last copy, last run's outcome, and for a table being\n"
    "                      copied its progress (from the console that runs) and its claim's\n"
    "                      owner; it reads config.ini and the database as --headless does.\n"
    "                      Exit status 0 when every automatic table's last run went as\n"
    "                      wanted, 1 when one did not or the state cannot be read\n"
    "--json                with --status: the same as JSON, for scripts\n"
    "--allow-shrink TABLE  let the next full copy of TABLE replace its rows however few the\n"
    "                      ERP lists (a full copy that would leave fewer than half of more\n"
    "                      than 100 rows is refused otherwise; see the README), and end; it\n"
    "                      reads config.ini and the database as --headless does. Exit status\n"
    "                      0 when allowed, 1 when it could not be\n"
    "--metrics HOST:PORT   serve Prometheus metrics at http://HOST:PORT/metrics (jobs by\n"
    "                      table and outcome, rows, durations, lock waits, the last copy,\n"
    "                      claims, workers, the timer); HOST is an IP address or localhost,\n"
    "                      PORT 0 lets the system choose (the console says which). Only a\n"
    "                      loopback address (127.0.0.0/8, [::1]) is taken, since the metrics\n"
    "                      have no password\n"
    "--metrics-any         with --metrics: take any address of this machine\n"
    "                      (for example: QORServer --headless --metrics 127.0.0.1:9464)\n"
    "\n"
    "Alerts: every alert-box entry also goes, with the table it names, to the system journal\n"
    "(--headless; syslog where no journal runs), and to the alert command when one is set.\n"
    "\n"
    "Environment:\n"
    "  QOR_DB_PASSWORD         the local database's password (--headless)\n"
    "  QOR_DIRECTORY           the directory that gives the company number of the ERP\n"
    "                          connection: an LDIF file (path or file: URI) or a directory\n"
    "                          server (ldap://HOST[:PORT] or ldaps://HOST[:PORT])\n"
    "  QOR_DIRECTORY_BIND_DN   the DN to bind to the directory server as (none: anonymous)\n"
    "  QOR_DIRECTORY_PASSWORD  that DN's password\n"
    "  QOR_WORKER              the worker program (default: QORDbSync in the current\n"
    "                          directory when it is there, else beside QORServer)\n"
    "  QOR_TIMER_TICK_MS       the timer's tick in milliseconds (default 60000, one minute)\n"
    "  QOR_RUNTIME_DIR         where the workers find the console's socket\n"
    "  QOR_LEAD_RETRY_MS       PostgreSQL: how often a console that stands by tries to\n"
    "                          lead the timer (default 3000; see README, Several hosts)\n"
    "  QOR_CLAIM_LEASE         PostgreSQL: the seconds of a worker's claim lease (default\n"
    "                          120), passed on to the workers\n"
    "  QOR_ALERT_COMMAND       a program (absolute path, run without a shell) that gets each\n"
    "                          alert as one line of JSON on its standard input: time,\n"
    "                          table, text, cause, host. One runs at a time, the others wait\n"
    "                          (past 100 waiting, an alert is dropped and counted); its\n"
    "                          failures are written on standard error\n"
    "  QOR_ALERT_TIMEOUT       seconds before a run of the alert command is killed (default\n"
    "                          30)\n"
    "  ODBCSYSINI, ODBCINI     unixODBC's configuration (the data sources)\n"
    "\n"
    "Exit status: 0 after the main window or the login window was closed, or after a signal\n"
    "ended the headless console with every worker gone; 1 when the console could not start\n"
    "(another console runs for the user, the login failed, the database belongs to another\n"
    "ERP company, the metrics' port is taken); 2 for a wrong argument or no display; 3\n"
    "when a signal ended the headless console while workers were still connected.\n";

// True only when the variable exists and is not empty: an empty DISPLAY counts as unset, so the
// display check in RunWindow does not pass on it.
bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Reports a wrong argument as one line on standard error and yields kUsage, so a caller can write
// return Usage(...).
int Usage(const std::string& problem) {
  std::cerr << kProgramName << ": " << problem << "; see --help\n";
  return kUsage;
}

// Parses the whole text as a non-negative decimal int. from_chars stops at the first non-digit, so
// the end check refuses "10s"; "-5" parses but fails the sign check; an empty text or one past the
// int range gives an error code. Example: "30" gives 30, "" gives nullopt.
std::optional<int> Seconds(std::string_view text) {
  int seconds = 0;
  auto [at, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (ec != std::errc() || at != text.data() + text.size() || seconds < 0) return std::nullopt;
  return seconds;
}

// The toolkit's own options that the window takes (as "-name" or "--name"), and whether each
// is followed by a value.
constexpr std::pair<std::string_view, bool> kToolkitOptions[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},
    {"qwindowtitle", true},    {"style", true},
    {"stylesheet", true},      {"session", true},
    {"display", true},         {"geometry", true},
    {"title", true},           {"name", true},
    {"fontengine", true},      {"reverse", false},
    {"widgetcount", false},    {"nograb", false},
    {"dograb", false},         {"sync", false},
};

// The first argument that the window does not take, said before any display is looked for.
std::optional<std::string> UnknownWindowArgument(int argc, char** argv) {
  // Starts after the program name; only the arguments that QApplication has not yet seen are
  // checked.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // A bare word or a lone "-" is no toolkit option.
    if (arg.size() < 2 || arg[0] != '-') return std::string(arg);
    // One or two dashes strip to the same name, so "-style" and "--style" both match "style".
    std::string_view name = arg.substr(arg[1] == '-' ? 2 : 1);
    const auto known = std::find_if(std::begin(kToolkitOptions), std::end(kToolkitOptions),
                                    [&](const auto& option) { return option.first == name; });
    if (known == std::end(kToolkitOptions)) return std::string(arg);
    // Skips the option's value: in "-platform offscreen" the word offscreen is taken as the value
    // and not checked as an argument. A value-taking option given last simply ends the loop.
    if (known->second) ++i;
  }
  return std::nullopt;
}

// Takes --metrics ADDRESS and --metrics-any out of the arguments. Returns a sentence for a
// wrong one.
std::optional<std::string> TakeMetricsOptions(std::vector<char*>& arguments,
                                              qor::console::SignalsOptions& options) {
  // Arguments that are no metrics options, in their order; argv[0] is always kept because the
  // options are matched only from index 1.
  std::vector<char*> rest;
  std::optional<std::string> address;
  bool any = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view arg = arguments[i];
    // The word after --metrics is taken as the address even when it looks like an option, so
    // "--metrics --headless" passes "--headless" to ParseMetricsAddress.
    if (i > 0 && arg == "--metrics") {
      if (i + 1 >= arguments.size()) return "--metrics needs an address, HOST:PORT";
      // A repeated --metrics replaces the earlier address; only the last one given is parsed.
      address = arguments[++i];
    } else if (i > 0 && arg == "--metrics-any") {
      any = true;
    } else {
      rest.push_back(arguments[i]);
    }
  }
  // Replaced before the checks below, so main's later parsing never sees the metrics options or
  // their address.
  arguments = std::move(rest);
  // --metrics-any alone would widen nothing, so it is refused rather than ignored.
  if (any && !address) return std::string("--metrics-any goes with --metrics");
  if (address) {
    // `any` lets the parse take an address other than loopback; the variant holds either the
    // address or the sentence that refuses it.
    auto parsed = qor::console::ParseMetricsAddress(*address, any);
    if (auto* problem = std::get_if<std::string>(&parsed)) return *problem;
    // Set only after a successful parse; without --metrics the options keep their default.
    options.metrics = std::get<qor::console::MetricsAddress>(parsed);
  }
  return std::nullopt;
}

// The alert command from the environment. Returns a sentence for a wrong value.
std::optional<std::string> TakeAlertCommand(qor::console::SignalsOptions& options) {
  // The raw value, null when unset, goes to TimeoutSeconds, which decides the default and the
  // range; only its nullopt counts as a wrong value here.
  const char* timeout = std::getenv(qor::console::kAlertTimeoutVariable);
  std::optional<int> seconds = qor::console::AlertCommand::TimeoutSeconds(timeout);
  if (!seconds) {
    return std::string(qor::console::kAlertTimeoutVariable) +
           " must be a whole number of seconds from 1 to 86400, not \"" + qor::EchoInput(timeout) +
           "\"";
  }
  // Kept in milliseconds: 30 seconds becomes 30000.
  options.alert_command.timeout_ms = *seconds * 1000;
  // An unset variable leaves the program as the options had it.
  if (const char* command = std::getenv(qor::console::kAlertCommandVariable)) {
    options.alert_command.program = command;
  }
  return std::nullopt;
}

// Runs the windowed console. It checks the remaining arguments and the display before QApplication
// exists, takes the console lock, then runs the login dialog, whose open_main_window step builds
// the main window and its signals. Returns kUsage, kFailed, 0 for a closed login, or the event
// loop's result.
int RunWindow(int argc, char** argv, const qor::console::ConsoleSession::Options& options,
              const qor::console::SignalsOptions& signals_options) {
  // Checked before the display, so a wrong argument gets its own message and kUsage rather than a
  // complaint about the display.
  if (std::optional<std::string> unknown = UnknownWindowArgument(argc, argv)) {
    return Usage("unknown argument \"" + qor::EchoInput(*unknown) + "\"");
  }
  // Any one of the three variables counts; QT_QPA_PLATFORM lets a platform without X or Wayland
  // run.
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM")) {
    std::cerr << kProgramName
              << ": no display to open the login window on (set DISPLAY, or run with "
                 "--headless); see --help\n";
    return kUsage;
  }
  // QApplication takes argc by reference and removes from argv the toolkit options it recognises.
  QApplication app(argc, argv);
  // What is left once the toolkit has taken its own options (-platform, -style ...).
  if (QApplication::arguments().size() > 1) {
    // Whatever the toolkit leaves behind is refused here, even where UnknownWindowArgument let it
    // through.
    return Usage("takes no arguments but --headless, but got \"" +
                 QApplication::arguments().at(1).toStdString() + "\"");
  }
  // Has no parent until the main window exists; SetParent below attaches it then.
  qor::QtPrompt prompt(nullptr, kProgramName);

  // Only one console per user serves the workers.
  std::optional<qor::console::ConsoleLock> lock;
  try {
    // Constructing the lock takes it or throws Error. The held lock lives until RunWindow returns,
    // after app.exec(), so it covers the whole time the console serves.
    lock.emplace();
  } catch (const qor::Error& e) {
    std::cerr << kProgramName << ": " << e.description() << "\n";
    // Off screen nobody could answer the box, and the console would wait for ever.
    const QString platform = QGuiApplication::platformName();
    if (platform != "offscreen" && platform != "minimal") {
      prompt.ShowMessage(e.description(), qor::MessageIcon::kCritical);
    }
    return kFailed;
  }

  // Declared before main_window, so it is destroyed after the window that is built from it.
  qor::console::LoginSettings settings;  // the console's one LoginSettings
  std::unique_ptr<qor::console::frmMain> main_window;
  // Ends before the window whose session it reads.
  std::unique_ptr<qor::console::ConsoleSignals> console_signals;
  // Set inside the login step; RunWindow reads it after the dialog ends to tell a login whose
  // window or signals failed to start from one that runs.
  bool started = false;
  qor::console::Login::Steps steps;
  // Called by the login dialog once a login passes. The lambda captures RunWindow's locals by
  // reference, and login, which holds it, is declared after them and so is destroyed first.
  steps.open_main_window = [&](const qor::console::LoginSettings& kept,
                               const std::string& database_field,
                               const std::string& reported_database) {
    // Copied into the local settings first, because the window is constructed from `settings` and
    // not from the argument.
    settings = kept;
    // A fresh copy for each call, so main's options stay as they were; only the console directory
    // is added.
    qor::console::ConsoleSession::Options session_options = options;
    // The executable's directory, which Qt can give only once QApplication exists.
    session_options.console_directory = QCoreApplication::applicationDirPath().toStdString();
    main_window = std::make_unique<qor::console::frmMain>(
        settings,
        qor::console::MainWindowCaption(qor::console::kMainWindowCaption, database_field,
                                        reported_database),
        prompt, std::move(session_options));
    // From here on, the prompt's messages appear over the main window.
    prompt.SetParent(main_window.get());
    // A console without its connection or settings never runs: the message was shown.
    started = main_window->Start();
    if (started) {
      console_signals = std::make_unique<qor::console::ConsoleSignals>(
          main_window->session(), main_window->boxes(), signals_options);
      // Start can throw Error. Its message goes to standard error and to a box, and started turns
      // false, so the window stays hidden and RunWindow returns kFailed.
      try {
        console_signals->Start();
      } catch (const qor::Error& e) {
        std::cerr << kProgramName << ": " << e.description() << "\n";
        prompt.ShowMessage(e.description(), qor::MessageIcon::kCritical);
        started = false;
      }
    }
    // Only a console whose window and signals both started is shown.
    if (started) main_window->show();
  };
  // The dialog works with the file at ConfigFilePath; steps is moved in, so the dialog is what
  // invokes open_main_window.
  qor::console::frmLogin login(prompt, qor::console::ConfigFilePath(), std::move(steps));
  // kLoggedIn goes on and kConflict fails; any other result of the dialog ends with 0.
  switch (login.exec()) {
    case qor::console::frmLogin::kLoggedIn:
      break;
    case qor::console::frmLogin::kConflict:
      return kFailed;
    default:
      return 0;
  }
  // A login can pass while the window or the signals failed to start; that is a failed start, not
  // a run.
  if (!started) return kFailed;
  // The event loop's result becomes the exit status.
  return app.exec();
}

}  // namespace

// Parses in a fixed order: --help, then the metrics options are taken out, then --allow-shrink,
// --status, and --headless with --stop-timeout. Each mode checks that nothing foreign is left. The
// timer tick and the alert command are read from the environment only after that, so --status and
// --allow-shrink never fail on them.
int main(int argc, char** argv_in) {
  // Its database sessions carry its name, host and process: where consoles of several hosts
  // share a database, the others name the one that leads the timer by it.
  qor::operations::NameSessions("QORServer");
  // A mutable copy: TakeMetricsOptions shrinks it, and its data() becomes the argv that the checks
  // below and Qt see.
  std::vector<char*> arguments(argv_in, argv_in + argc);
  // --help anywhere wins over every other argument, even a wrong one.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv_in[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsageText;
      return 0;
    }
  }
  qor::console::SignalsOptions signals_options;
  // Looked for before TakeMetricsOptions removes them, because --status must refuse them and could
  // no longer see them afterwards.
  const bool asks_metrics = std::any_of(arguments.begin() + 1, arguments.end(), [](char* a) {
    return std::string_view(a) == "--metrics" || std::string_view(a) == "--metrics-any";
  });
  if (std::optional<std::string> problem = TakeMetricsOptions(arguments, signals_options)) {
    return Usage(*problem);
  }
  // argc counts only what remains; the pushed nullptr keeps argv[argc] null, as C and Qt expect.
  argc = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  char** argv = arguments.data();
  bool headless = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--headless") headless = true;
  }
  // --allow-shrink must come first and be the only option: argc 3 means program, option and table.
  // Example: "QORServer --allow-shrink TSMDM030" checks tsmdm030 against the catalogue.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) != "--allow-shrink") continue;
    if (argc != 3 || i != 1) {
      return Usage("--allow-shrink takes one table name and goes with no other argument");
    }
    // Lowered so that any case of the name matches the catalogue's small letters; the message
    // echoes the spelling as it was given.
    const std::string table = qor::ToLower(argv[2]);
    if (!qor::console::CatalogueIndex(table)) {
      return Usage("\"" + qor::EchoInput(argv[2]) + "\" is no table of the catalogue");
    }
    qor::console::AllowShrinkOptions allow;
    allow.config_file = qor::console::ConfigFilePath();
    allow.table = table;
    return qor::console::RunAllowShrink(allow, std::cout, std::cerr);
  }
  // Both flags are gathered from anywhere among the arguments before either is checked.
  bool status = false, json = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    status = status || arg == "--status";
    json = json || arg == "--json";
  }
  // In status mode every remaining argument must be --status or --json; --headless and the metrics
  // options each get their own sentence first.
  if (status) {
    if (headless) return Usage("--status and --headless do not go together");
    if (asks_metrics) return Usage("--metrics goes with the console, not with --status");
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i];
      if (arg != "--status" && arg != "--json") {
        return Usage("unknown argument \"" + qor::EchoInput(arg) + "\"");
      }
    }
    qor::console::StatusOptions status_options;
    status_options.config_file = qor::console::ConfigFilePath();
    status_options.json = json;
    return qor::console::RunStatus(status_options, std::cout, std::cerr);
  }
  // Reached only without --status.
  if (json) return Usage("--json goes with --status");
  // The loop stops at once when headless, since the loop below then takes --stop-timeout.
  for (int i = 1; i < argc && !headless; ++i) {
    if (std::string_view(argv[i]) == "--stop-timeout") {
      return Usage("--stop-timeout goes with --headless");
    }
  }
  int stop_timeout = qor::console::kDefaultStopTimeoutSeconds;
  if (headless) {
    // Only --headless and --stop-timeout SECONDS may remain. A repeated --stop-timeout overwrites,
    // so "--stop-timeout 5 --stop-timeout 10" gives 10, and 0 passes Seconds.
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i];
      if (arg == "--headless") continue;
      if (arg != "--stop-timeout") return Usage("unknown argument \"" + qor::EchoInput(arg) + "\"");
      if (i + 1 >= argc) return Usage("--stop-timeout needs a number of seconds");
      // ++i consumes the value, so the loop does not check it as an argument.
      std::optional<int> seconds = Seconds(argv[++i]);
      if (!seconds) {
        return Usage("--stop-timeout takes a whole number of seconds, not \"" +
                     std::string(argv[i]) + "\"");
      }
      stop_timeout = *seconds;
    }
  }

  // Read after every argument check, so a wrong argument is reported before a wrong environment.
  qor::console::ConsoleSession::Options options;
  const char* tick = std::getenv(qor::console::kTimerTickVariable);
  // TimerTickMs gets the raw value, null when unset, and decides the default and the range.
  std::optional<int> tick_ms = qor::console::TimerTickMs(tick);
  if (!tick_ms) {
    return Usage(std::string(qor::console::kTimerTickVariable) +
                 " must be a whole number of milliseconds from 10 up, not \"" + tick + "\"");
  }
  options.tick_ms = *tick_ms;
  if (std::optional<std::string> problem = TakeAlertCommand(signals_options)) {
    return Usage(*problem);
  }
  // The window path builds its own QApplication, so only the headless path creates an application
  // here.
  if (!headless) return RunWindow(argc, argv, options, signals_options);

  // Needs no display, and must exist before applicationDirPath is asked below.
  QCoreApplication app(argc, argv);
  qor::console::HeadlessOptions headless_options;
  headless_options.config_file = qor::console::ConfigFilePath();
  headless_options.console_directory = QCoreApplication::applicationDirPath().toStdString();
  headless_options.tick_ms = options.tick_ms;
  headless_options.stop_timeout_seconds = stop_timeout;
  headless_options.signals_options = signals_options;
  return qor::console::RunHeadless(headless_options);
}
