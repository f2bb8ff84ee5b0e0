// FrameMess: the main window's message pane, with the label "Message Box", the message box
// `txtMessageBox` and the hidden instance counter `txtRefCount`.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include "console/windows/box_field.h"

namespace qor::console {

class FrameMess : public QFrame {
 public:
  explicit FrameMess(QWidget* parent = nullptr);

  TextBox& MessageBox() { return txtMessageBox->box(); }
  // The number that `txtRefCount` shows.
  int InstanceCount() const;
  void AddToInstanceCount(int delta);
  // Where the message box stands in the frame, in pixels.
  void PlaceMessageBox(const QRect& place) { txtMessageBox->setGeometry(place); }

 private:
  // Owned by the frame through Qt's parent chain.
  QLabel* lblMessageBox = nullptr;
  BoxField* txtMessageBox = nullptr;
  QLineEdit* txtRefCount = nullptr;
};

}  // namespace qor::console
