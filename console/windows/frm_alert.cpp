/*
 * Builds the "Alerts" window at its design size with its red bold alert box, and on closing calls
 * the callback handed in before letting the window go.
 */
#include "console/windows/frm_alert.h"

#include <QCloseEvent>

#include "common/twips.h"

namespace qor::console {

frmAlert::frmAlert(std::function<void()> closing, QWidget* parent)
    : QWidget(parent, Qt::Window), closing_(std::move(closing)) {
  setObjectName("frmAlert");
  setWindowTitle("Alerts");
  // Deleted once closed, which is why ConsoleBoxes holds it by QPointer and opens a new one for
  // the next alert.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(Twips(9930), Twips(3090));
  txtAlertBox = new BoxField(this);
  txtAlertBox->setObjectName("txtAlertBox");
  txtAlertBox->setGeometry(Twips(150), Twips(150), Twips(9615), Twips(2790));
  QFont font("Arial", 9);
  font.setBold(true);
  txtAlertBox->setFont(font);
  QPalette palette = txtAlertBox->palette();
  palette.setColor(QPalette::Text, QColor(0xFF, 0x00, 0x00));
  txtAlertBox->setPalette(palette);
}

void frmAlert::closeEvent(QCloseEvent* event) {
  // Runs while the window and its alert box still exist, so the callback can still read the box's
  // text; an empty callback is skipped.
  if (closing_) closing_();
  event->accept();
}

}  // namespace qor::console
