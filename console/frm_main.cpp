/*
 * Builds the main window: a central widget holding the message frame and the log-directory label,
 * and a View menu that opens the alerts window. It also starts the message server, which listens
 * before the window's own handler instance is created.
 */
#include "console/frm_main.h"

#include <QCloseEvent>
#include <QMenuBar>

#include "common/twips.h"

namespace qor::console {
namespace {

FrameMess* MakeFrame(QMainWindow* window) {
  auto* central = new QWidget(window);
  central->setObjectName("Pic_Data");
  window->setCentralWidget(central);
  return new FrameMess(central);
}

}  // namespace

// Members are built in declaration order, so the frame exists before boxes_ takes it, and boxes_
// exists before server_ takes it.
frmMain::frmMain(LoginSettings& settings, const std::string& caption, QWidget* parent)
    : QMainWindow(parent),
      settings_(settings),
      message_frame_(MakeFrame(this)),
      boxes_(*message_frame_, settings_.logDirectory),
      server_(boxes_) {
  setObjectName("frmMain");
  setWindowTitle(QString::fromStdString(caption));
  message_frame_->move(Twips(20), Twips(120));
  lblLogDir = new QLabel(QString::fromStdString("Log Directory: " + settings_.logDirectory),
                         centralWidget());
  lblLogDir->setObjectName("lblLogDir");
  lblLogDir->move(Twips(260), Twips(2175));
  // With Twips, 6775 twips gives 452 pixels and 2700 twips gives 180 pixels.
  centralWidget()->setMinimumSize(Twips(6735 + 40), Twips(2700));

  QMenu* view = menuBar()->addMenu("&View");
  QAction* alerts = view->addAction("&Alerts");
  alerts->setObjectName("mnuAlerts");
  connect(alerts, &QAction::triggered, this, [this] { boxes_.ShowAlertsWindow(); });

  server_.Listen();
  own_instance_ = std::make_unique<clsMessHandler>(boxes_);
}

frmMain::~frmMain() = default;

void frmMain::closeEvent(QCloseEvent* event) {
  own_instance_->writeMessBoxToLog();
  boxes_.CloseAlerts();
  event->accept();
}

}  // namespace qor::console
