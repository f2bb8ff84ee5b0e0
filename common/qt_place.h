// Placing a window's controls as their design gives them: places and sizes in twips, relative
// to the control's container.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>
#include <algorithm>

#include "common/twips.h"

namespace qor {

// Names `widget` and sets its place and size. A caption (a label, a check box, an option
// button) keeps its place but is never cut: the places were laid out for a narrower face.
template <typename W>
W* Place(W* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(name);
  int pixels = Twips(width);
  if (qobject_cast<QLabel*>(widget) != nullptr || qobject_cast<QCheckBox*>(widget) != nullptr ||
      qobject_cast<QRadioButton*>(widget) != nullptr) {
    pixels = std::max(pixels, widget->sizeHint().width());
  }
  widget->setGeometry(Twips(left), Twips(top), pixels, Twips(height));
  return widget;
}

}  // namespace qor
