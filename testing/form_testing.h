// What the window tests of the console and the utility check of every control.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

namespace qor::testing {

// The text that the control shows: a label's or a button's caption, a frame's title, a
// field's text; empty for any other control.
QString ControlText(const QWidget* widget);

// What differs between the control's place and the design's `twips` (relative to its
// container, 15 twips a pixel); empty when nothing does. A caption (a label, a check box, an
// option button) keeps its place and height and is never cut: it may be wider than designed,
// never narrower than its text.
QString DesignedPlaceMismatch(const QWidget* widget, const QRect& twips);

}  // namespace qor::testing
