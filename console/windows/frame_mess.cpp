/*
 * Builds the message pane at its design place in twips and keeps the count of live clsMessHandler
 * instances as the text of a hidden, disabled line edit, so reading the count parses that text and
 * changing it writes the sum back.
 */
#include "console/windows/frame_mess.h"

#include "common/twips.h"

namespace qor::console {

FrameMess::FrameMess(QWidget* parent) : QFrame(parent) {
  setObjectName("FrameMess");
  setFrameShape(QFrame::NoFrame);
  resize(Twips(6735), Twips(2055));
  lblMessageBox = new QLabel("Message Box", this);
  lblMessageBox->setObjectName("lblMessageBox");
  lblMessageBox->move(Twips(240), Twips(240));
  txtMessageBox = new BoxField(this);
  txtMessageBox->setObjectName("txtMessageBox");
  txtMessageBox->setGeometry(Twips(240), Twips(600), Twips(6255), Twips(1455));
  // The number of live clsMessHandler instances, for the close guard; never shown.
  txtRefCount = new QLineEdit("0", this);
  txtRefCount->setObjectName("txtRefCount");
  txtRefCount->setReadOnly(true);
  txtRefCount->setEnabled(false);
  txtRefCount->hide();
}

// QString::toInt gives 0 for text that is not a number, so such a text counts as no instances.
int FrameMess::InstanceCount() const { return txtRefCount->text().toInt(); }

void FrameMess::AddToInstanceCount(int delta) {
  // A read, add and write: a count showing "3" with a delta of -1 shows "2" afterwards.
  txtRefCount->setText(QString::number(InstanceCount() + delta));
}

}  // namespace qor::console
