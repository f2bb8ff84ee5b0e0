// The console's side of clsMessHandler: the message pane of the main window, the alerts
// window that comes and goes, the log directory and the instance counter.
#pragma once

#include <QObject>
#include <QPointer>
#include <string>

#include "console/session/console_host.h"
#include "console/windows/frame_mess.h"
#include "console/windows/frm_alert.h"

namespace qor::console {

class ConsoleBoxes : public ConsoleHost {
 public:
  // REQUIRES: `frame` and `log_directory` outlive the boxes.
  ConsoleBoxes(FrameMess& frame, std::string& log_directory);
  // Closes the alerts window if it is open, which writes its history.
  ~ConsoleBoxes() override;
  ConsoleBoxes(const ConsoleBoxes&) = delete;
  ConsoleBoxes& operator=(const ConsoleBoxes&) = delete;

  TextBox& MessageBox() override { return frame_.MessageBox(); }
  TextBox& AlertBox() override;
  TextBox* OpenAlertBox() override;
  void ShowAlerts() override;
  std::string& LogDirectory() override { return log_directory_; }
  void AddToInstanceCount(int delta) override { frame_.AddToInstanceCount(delta); }

  int InstanceCount() const override { return frame_.InstanceCount(); }
  // The "&Alerts" entry of the "&View" menu: shows the alerts window, opening it when needed.
  void ShowAlertsWindow();
  // Closes the alerts window if it is open: its text goes to "AlertBoxLog.txt" and is gone.
  void CloseAlerts() override;
  // The alerts window while it is open, else nullptr.
  frmAlert* alerts() const { return alerts_; }

 private:
  frmAlert& OpenAlerts();
  void AlertsClosing();

  FrameMess& frame_;
  std::string& log_directory_;
  QPointer<frmAlert> alerts_;
};

}  // namespace qor::console
