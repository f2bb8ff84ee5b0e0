// QORServer: the operator console. It starts with its login window; a login that passes opens
// the main window, which serves "QORServer.clsMessHandler" to the workers until it closes.
#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>

#include "common/error.h"
#include "common/qt_prompt.h"
#include "console/config_file.h"
#include "console/console_lock.h"
#include "console/frm_login.h"
#include "console/frm_main.h"
#include "console/login.h"

namespace {

constexpr const char* kProgramName = "QORServer";
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "Usage: QORServer\n"
    "\n"
    "The operator console of QOR sync. It opens its login window, where the operator names the\n"
    "local database (ODBC data source, database, user name, password), the ERP middleware\n"
    "connection (component name and organization) and the log directory. After the login the\n"
    "main window shows the workers' messages; the alerts window shows their failures.\n"
    "\n"
    "The login's fields but the password are kept in config.ini in the current directory.\n"
    "\n"
    "Environment:\n"
    "  QOR_DIRECTORY           the directory that gives the company number of the ERP\n"
    "                          connection: an LDIF file (path or file: URI) or a directory\n"
    "                          server (ldap://HOST[:PORT] or ldaps://HOST[:PORT])\n"
    "  QOR_DIRECTORY_BIND_DN   the DN to bind to the directory server as (none: anonymous)\n"
    "  QOR_DIRECTORY_PASSWORD  that DN's password\n"
    "  QOR_RUNTIME_DIR         where the workers find the console's socket\n"
    "  ODBCSYSINI, ODBCINI     unixODBC's configuration (the data sources)\n"
    "\n"
    "Exit status: 0 after the main window or the login window was closed, 1 when the console\n"
    "could not start or the database belongs to another ERP company, 2 for a wrong argument or\n"
    "no display.\n";

// True only when the variable exists and is not empty, so an empty DISPLAY counts as unset.
bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

int main(int argc, char** argv) {
  // Help is checked before the display test and before QApplication takes argv, so --help works
  // even with no display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << kUsageText;
      return 0;
    }
  }
  // Any one of the three is enough. A set QT_QPA_PLATFORM lets Qt choose a platform, such as
  // offscreen, that needs no display.
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM")) {
    std::cerr << kProgramName
              << ": no display to open the login window on (set DISPLAY); see --help\n";
    return kUsage;
  }
  QApplication app(argc, argv);
  // What is left once the toolkit has taken its own options (-platform, -style ...).
  if (QApplication::arguments().size() > 1) {
    std::cerr << kProgramName << ": takes no arguments, but got \""
              << QApplication::arguments().at(1).toStdString() << "\"; see --help\n";
    return kUsage;
  }
  qor::QtPrompt prompt(nullptr, kProgramName);

  // Only one console per user serves the workers.
  std::optional<qor::console::ConsoleLock> lock;
  try {
    // The lock lives in an optional declared before settings and main_window. Because locals are
    // destroyed in reverse order, the main window and its server are gone before the lock is
    // released.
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

  // Declared before main_window so that it outlives the window, which keeps a reference to it.
  qor::console::LoginSettings settings;  // the console's one LoginSettings
  std::unique_ptr<qor::console::frmMain> main_window;
  qor::console::Login::Steps steps;
  steps.open_main_window = [&](const qor::console::LoginSettings& kept,
                               const std::string& database_field,
                               const std::string& reported_database) {
    // The window gets a reference to this local copy, not to `kept`, which may not outlive the
    // call.
    settings = kept;
    main_window = std::make_unique<qor::console::frmMain>(
        settings, qor::console::MainWindowCaption(qor::console::kMainWindowCaption, database_field,
                                                  reported_database));
    main_window->show();
  };
  qor::console::frmLogin login(prompt, qor::console::ConfigFilePath(), std::move(steps));
  switch (login.exec()) {
    case qor::console::frmLogin::kLoggedIn:
      break;
    // A database that belongs to another ERP company ends the program with status 1.
    case qor::console::frmLogin::kConflict:
      return kFailed;
    // Any other result, such as closing the login window, exits with 0.
    default:
      return 0;
  }
  // From here on, the prompt's boxes have the main window as their parent instead of none.
  prompt.SetParent(main_window.get());
  // The event loop now runs the main window and its server, and its return value becomes the exit
  // status.
  return app.exec();
}
