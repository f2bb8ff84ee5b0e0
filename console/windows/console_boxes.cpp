#include "console/windows/console_boxes.h"

namespace qor::console {

ConsoleBoxes::ConsoleBoxes(FrameMess& frame, std::string& log_directory)
    : frame_(frame), log_directory_(log_directory) {}

ConsoleBoxes::~ConsoleBoxes() { CloseAlerts(); }

frmAlert& ConsoleBoxes::OpenAlerts() {
  if (alerts_.isNull()) alerts_ = new frmAlert([this] { AlertsClosing(); });
  return *alerts_;
}

TextBox& ConsoleBoxes::AlertBox() { return OpenAlerts().AlertBox(); }

TextBox* ConsoleBoxes::OpenAlertBox() { return alerts_.isNull() ? nullptr : &alerts_->AlertBox(); }

void ConsoleBoxes::ShowAlerts() { OpenAlerts().show(); }

void ConsoleBoxes::ShowAlertsWindow() {
  frmAlert& alerts = OpenAlerts();
  alerts.show();
  alerts.raise();
  alerts.activateWindow();
}

void ConsoleBoxes::CloseAlerts() {
  if (!alerts_.isNull()) alerts_->close();
}

void ConsoleBoxes::AlertsClosing() {
  {
    clsMessHandler closing_instance(*this);
    closing_instance.writeAlertBoxtoLog();
  }
  // From now on the window is gone, even before Qt deletes it: the next alert opens a new one.
  alerts_ = nullptr;
}

}  // namespace qor::console
