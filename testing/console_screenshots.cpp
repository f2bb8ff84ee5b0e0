// console_screenshots OUT_DIR: takes the screenshots of the console's windows that the README
// shows, on a real display (run it under xvfb-run): the login window as a new start after the
// demo shows it, and the alerts window after a real worker failed.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "common/qt_prompt.h"
#include "console/config_file.h"
#include "console/console_lock.h"
#include "console/frm_login.h"
#include "console/frm_main.h"
#include "console/start_worker.h"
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

  // A console that two workers report to: their copies fail, as they do when the data source
  // is missing, and the failures show in the alerts window.
  qor::console::ConsoleLock lock;
  qor::console::LoginSettings settings;
  settings.logDirectory = (dir.path() / "logs").string();
  qor::console::frmMain window(
      settings, qor::console::MainWindowCaption(qor::console::kMainWindowCaption, "qor", ""));
  window.show();
  LoginFields fields = demo;
  fields.dsn = "qor_missing";
  fields.logDirectory = settings.logDirectory;
  for (const char* table : {"tsmdm030", "tscfg200"}) {
    qor::console::StartWorker(qor::console::BuildWorkerLaunch(
        qor::console::LoginSettings::FromFields(fields), table, QOR_WORKER_PROGRAM));
  }
  for (int i = 0; i < 1200; ++i) {  // a minute at most
    qor::console::frmAlert* alerts = window.boxes().alerts();
    if (alerts != nullptr && window.boxes().InstanceCount() == 1 &&
        Count(alerts->AlertBox().text(), "------\r\n") == 2) {
      break;
    }
    Settle();
  }
  if (window.boxes().alerts() == nullptr) {
    std::fprintf(stderr, "the workers' alerts did not come\n");
    return 1;
  }
  window.boxes().alerts()->move(40, window.y() + window.frameGeometry().height() + 40);
  ok = Shoot(window, out + "/main.png") && ok;
  ok = Shoot(*window.boxes().alerts(), out + "/alerts.png") && ok;
  return ok ? 0 : 1;
}
