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

// A data-driven window test of the controls as the design places them: the test's _data
// function calls DesignedControlColumns and then DesignedControl for each control; the test
// itself checks its row with DesignedControlMismatch.
void DesignedControlColumns();
// A row: the control `name`, inside the control `parent`, at `twips`, showing `caption`, with
// the tool tip `tip` (a null `tip` is not checked; an empty one means none).
void DesignedControl(const char* name, const char* parent, const QRect& twips,
                     const QString& caption, const QString& tip = QString());
// What differs between the current row and its control in `window`: the control missing, its
// container, its place, its text or its tool tip; empty when nothing does.
QString DesignedControlMismatch(const QWidget* window);

}  // namespace qor::testing
