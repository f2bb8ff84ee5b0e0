// console_screenshots OUT_DIR: takes the screenshots of the console's windows that the README
// shows, on a real display (run it under xvfb-run) and on the demo's database (run it after
// scripts/demo.sh with the demo's ODBC configuration and directory): the login window as a new
// start after the demo shows it, the main window with one table's settings and with the grid
// after a real worker's copy, and the alerts window after real workers failed.
#include <signal.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/qt_prompt.h"
#include "console/rules/config_file.h"
#include "console/rules/console_catalogue.h"
#include "console/rules/console_lock.h"
#include "console/rules/detail_grid.h"
#include "console/session/start_worker.h"
#include "console/windows/frm_history.h"
#include "console/windows/frm_login.h"
#include "console/windows/frm_main.h"
#include "console/windows/grid_info.h"
#include "console/windows/main_window_testing.h"
#include "testing/test_env.h"

namespace {

using qor::console::LoginFields;

int Count(const std::string& text, const std::string& piece) {
  int n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++n;
  }
  return n;
}

// Lets the window system draw what was shown.
void Settle() {
  QEventLoop loop;
  QTimer::singleShot(50, &loop, &QEventLoop::quit);
  loop.exec();
}

// Whether the process has stopped (SIGSTOP).
bool Stopped(qint64 pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'T';
}

// The window as the screen shows it.
bool Shoot(QWidget& window, const QString& file) {
  Settle();
  QPixmap shot =
      window.screen()->grabWindow(0, window.x(), window.y(), window.width(), window.height());
  bool saved = shot.save(file);
  std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "cannot write", qPrintable(file));
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: console_screenshots OUT_DIR  (on a display: xvfb-run)\n");
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  const QString out = QDir(argv[1]).absolutePath();
  QDir().mkpath(out);
  qor::testing::TempDir dir;
  setenv("QOR_RUNTIME_DIR", (dir.path() / "run").c_str(), 1);
  std::filesystem::create_directory(dir.path() / "logs");
  bool ok = true;

  // The login window with what the demo's login leaves in config.ini.
  LoginFields demo;
  demo.dsn = "qor_local";
  demo.database = "qor";
  demo.connection = "erp1";
  demo.organization = "acme";
  demo.logDirectory = "/srv/qor/logs";
  const auto config = dir.path() / qor::console::kConfigFileName;
  qor::console::WriteConfigFile(config, demo);
  qor::QtPrompt prompt(nullptr, "QORServer");
  {
    qor::console::Login::Steps steps;
    steps.open_main_window = [](const qor::console::LoginSettings&, const std::string&,
                                const std::string&) {};
    qor::console::frmLogin login(prompt, config, std::move(steps));
    login.show();
    ok = Shoot(login, out + "/login.png") && ok;
  }

  // The main window on the demo's database, as the README's main command leaves it: the timer
  // started, one table synchronized at once, the grid of the master data.
  qor::console::ConsoleLock lock;
  qor::console::LoginSettings settings;
  LoginFields fields = demo;
  fields.logDirectory = (dir.path() / "logs").string();
  settings = qor::console::LoginSettings::FromFields(fields);
  setenv(qor::console::kWorkerVariable, QOR_WORKER_PROGRAM, 1);
  std::unique_ptr<qor::console::frmMain> window;
  try {
    window = qor::testing::OpenMainWindow(settings, prompt);
  } catch (const std::exception& e) {
    std::fprintf(stderr,
                 "%s\nRun it after scripts/demo.sh, with the demo's ODBCSYSINI, ODBCINI and "
                 "QOR_DIRECTORY (see the README).\n",
                 e.what());
    return 1;
  }
  prompt.SetParent(window.get());
  // Settings as an operator gives them: some tables on the timer, one left to be started by
  // hand.
  struct Setting {
    const char* table;
    bool on;
    const char* interval;
    qor::SyncMethod method;
  };
  for (const Setting& s : {Setting{"tsclm020", false, "0", qor::SyncMethod::kFullTable},
                           Setting{"tsclm024", true, "1440", qor::SyncMethod::kFullTable},
                           Setting{"tsmdm030", true, "15", qor::SyncMethod::kChangedData},
                           Setting{"tsmdm100", true, "60", qor::SyncMethod::kChangedData}}) {
    qor::console::SettingsEditor& editor = window->editor();
    editor.Select(*qor::console::CatalogueIndex(s.table));
    editor.Show();
    editor.CheckClicked(s.on);
    editor.SetIntervalText(s.interval);
    editor.MethodSelected(s.method);
    editor.Save();
  }
  window->findChild<QAction*>("Start_Timer")->trigger();
  window->OnClickShowNode("tsmdm030");
  window->findChild<QPushButton*>("CmdLoad")->click();
  const auto finished = [&](const std::string& table) {
    const std::string text = window->boxes().MessageBox().text();
    return text.find("Table " + table + ": - ") != std::string::npos ||
           text.find("Table " + table + " failed") != std::string::npos;
  };
  for (int i = 0; i < 1200 && !(finished("tsmdm030") && window->boxes().InstanceCount() == 1);
       ++i) {
    Settle();
  }
  window->findChild<QAction*>("mnuRefresh")->trigger();
  ok = Shoot(*window, out + "/settings.png") && ok;
  auto* tree = window->findChild<qor::console::TreeMain*>("Tree_Main");
  tree->expand(tree->Node("Master Data"));
  ok = Shoot(*window, out + "/main.png") && ok;

  window->findChild<QAction*>("mnuAbout")->trigger();
  if (auto* about = window->findChild<QWidget*>("frmAbout")) {
    about->move(window->x() + 40, window->y() + 40);
    ok = Shoot(*about, out + "/about.png") && ok;
    about->close();
  }

  // Two workers whose data source is missing: their failures show in the alerts window.
  fields.dsn = "qor_missing";
  for (const char* table : {"tsmdm030", "tscfg200"}) {
    qor::console::StartWorker(qor::console::BuildWorkerLaunch(
        qor::console::LoginSettings::FromFields(fields), table, QOR_WORKER_PROGRAM));
  }
  for (int i = 0; i < 1200; ++i) {  // a minute at most
    qor::console::frmAlert* alerts = window->boxes().alerts();
    if (alerts != nullptr && window->boxes().InstanceCount() == 1 &&
        Count(alerts->AlertBox().text(), "------\r\n") == 2) {
      break;
    }
    Settle();
  }
  if (window->boxes().alerts() == nullptr) {
    std::fprintf(stderr, "the workers' alerts did not come\n");
    return 1;
  }
  window->boxes().alerts()->move(40, window->y() + window->frameGeometry().height() + 40);
  ok = Shoot(*window->boxes().alerts(), out + "/alerts.png") && ok;
  window->boxes().alerts()->close();

  // A copy in progress: the largest table's worker reports every 10 ms and is held in the
  // middle of its copy (stopped, as a stalled worker would be) while the grid shows its
  // progress and its claim; then it goes on.
  {
    qor::console::SettingsEditor& editor = window->editor();
    editor.Select(*qor::console::CatalogueIndex("tssoc210"));
    editor.Show();
    editor.MethodSelected(qor::SyncMethod::kFullTable);
    editor.Save();
  }
  qor::console::WorkerLaunch launch =
      qor::console::BuildWorkerLaunch(settings, "tssoc210", QOR_WORKER_PROGRAM);
  launch.environment.emplace_back("QOR_PROGRESS_MS", "10");
  launch.environment.emplace_back("QOR_PAUSE_AT", "copy.row:1500");
  const qint64 worker = qor::console::StartWorker(launch);
  for (int i = 0; i < 1200 && !Stopped(worker); ++i) Settle();
  for (int i = 0; i < 10; ++i) Settle();
  window->findChild<QAction*>("mnuRefresh")->trigger();
  tree->expand(tree->Node("Service Order Data"));
  auto* grid = window->findChild<qor::console::GridInfo*>("GridInfo");
  grid->scrollTo(grid->model()->index(3, grid->model()->columnCount() - 1));
  grid->scrollTo(grid->model()->index(3, qor::console::kGridColumns + 1));
  ok = Shoot(*window, out + "/running.png") && ok;
  kill(static_cast<pid_t>(worker), SIGCONT);
  for (int i = 0; i < 1200 && window->boxes().InstanceCount() > 1; ++i) Settle();

  // The history of the table, with the runs that the shots made.
  qor::console::frmHistory* history =
      window->ShowHistory(*qor::console::CatalogueIndex("tsmdm030"));
  history->move(40, 40);
  ok = Shoot(*history, out + "/history.png") && ok;
  return ok ? 0 : 1;
}
