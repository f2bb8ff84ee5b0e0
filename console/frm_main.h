// frmMain, as far as it stands yet: the window that a successful login opens, with the
// message pane (FrameMess), the log directory, the "&Alerts" entry of "&View" and the window's
// own clsMessHandler instance, serving the workers' messages while it is open.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <memory>
#include <string>

#include "console/console_boxes.h"
#include "console/frame_mess.h"
#include "console/login_settings.h"
#include "console/mess_handler.h"
#include "console/mess_handler_server.h"

namespace qor::console {

inline constexpr const char* kMainWindowCaption =
    "Tarvik Service Scheduler - Server Application Console";

class frmMain : public QMainWindow {
 public:
  // Serves clsMessHandler from now on and creates the window's own instance (the counter
  // reads 1). `settings` is the console's one LoginSettings; its log directory may change.
  // Throws Error when the socket cannot be served.
  // REQUIRES: `settings` outlives the window; the process holds the ConsoleLock.
  frmMain(LoginSettings& settings, const std::string& caption, QWidget* parent = nullptr);
  ~frmMain() override;

  ConsoleBoxes& boxes() { return boxes_; }
  clsMessHandler& MessageHandler() { return *own_instance_; }
  MessHandlerServer& server() { return server_; }

 protected:
  // Closing saves the message box to its history file and closes the alerts window, which
  // saves its own.
  void closeEvent(QCloseEvent* event) override;

 private:
  LoginSettings& settings_;
  // Owned by the window through Qt's parent chain; made before the members below.
  FrameMess* message_frame_ = nullptr;
  QLabel* lblLogDir = nullptr;
  ConsoleBoxes boxes_;
  MessHandlerServer server_;
  std::unique_ptr<clsMessHandler> own_instance_;
};

}  // namespace qor::console
