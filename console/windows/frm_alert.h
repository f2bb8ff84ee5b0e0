// frmAlert: the "Alerts" window, whose only field is the alert box `txtAlertBox`, drawn in red
// Arial 9 point bold. It is created hidden on first use and discarded, text and all, when it
// closes.
#pragma once

#include <QWidget>
#include <functional>

#include "console/windows/box_field.h"

namespace qor::console {

class frmAlert : public QWidget {
 public:
  // `closing` runs when the window closes, before it goes; the closing is never refused.
  explicit frmAlert(std::function<void()> closing, QWidget* parent = nullptr);

  TextBox& AlertBox() { return txtAlertBox->box(); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::function<void()> closing_;
  BoxField* txtAlertBox = nullptr;  // owned through Qt's parent chain
};

}  // namespace qor::console
