/*
 * Helpers for data-driven Qt tests that compare a built form with its design.
 * DesignedControlColumns declares the columns and DesignedControl adds one row per control, with
 * its place in twips. DesignedControlMismatch, run in the test function, fetches the current row's
 * values, finds the control and returns every difference joined by "; ", or an empty string when
 * there are none. The rows must be added after the columns are declared in the same data function.
 */
#include "testing/form_testing.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QtMath>
#include <QtTest>

namespace qor::testing {
namespace {

QString Describe(const QRect& r) {
  return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

QString ControlText(const QWidget* widget) {
  if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (auto* frame = qobject_cast<const QGroupBox*>(widget)) return frame->title();
  if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
  return QString();
}

QString DesignedPlaceMismatch(const QWidget* widget, const QRect& twips) {
  // 15 twips per pixel, rounded: 1200 twips give 80 px, 100 twips give qRound(6.67) = 7 px.
  auto px = [](int t) { return qRound(t / 15.0); };
  const QRect designed(px(twips.x()), px(twips.y()), px(twips.width()), px(twips.height()));
  const QRect actual = widget->geometry();
  // Labels, check boxes and radio buttons may grow to fit their text: they must keep the designed
  // top-left and height and be at least as wide as both the design and their size hint. Any other
  // control must match exactly.
  const bool caption = qobject_cast<const QLabel*>(widget) != nullptr ||
                       qobject_cast<const QCheckBox*>(widget) != nullptr ||
                       qobject_cast<const QRadioButton*>(widget) != nullptr;
  const bool fits = caption ? actual.topLeft() == designed.topLeft() &&
                                  actual.height() == designed.height() &&
                                  actual.width() >= designed.width() &&
                                  actual.width() >= widget->sizeHint().width()
                            : actual == designed;
  if (fits) return QString();
  return widget->objectName() + " stands at " + Describe(actual) + ", designed " +
         Describe(designed) + (caption ? " (a caption may be wider)" : "");
}

void DesignedControlColumns() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QRect>("twips");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("tip");
}

void DesignedControl(const char* name, const char* parent, const QRect& twips,
                     const QString& caption, const QString& tip) {
  QTest::newRow(name) << QString(name) << QString(parent) << twips << caption << tip;
}

QString DesignedControlMismatch(const QWidget* window) {
  QFETCH(QString, name);
  QFETCH(QString, parent);
  QFETCH(QRect, twips);
  QFETCH(QString, caption);
  QFETCH(QString, tip);
  // findChild searches all descendants by object name.
  const QWidget* w = window->findChild<const QWidget*>(name);
  if (w == nullptr) return "no control " + name;
  QStringList problems;
  if (w->parentWidget()->objectName() != parent) {
    problems << name + " stands in " + w->parentWidget()->objectName() + ", designed in " + parent;
  }
  if (QString place = DesignedPlaceMismatch(w, twips); !place.isEmpty()) problems << place;
  if (ControlText(w) != caption) {
    problems << name + " shows \"" + ControlText(w) + "\", designed \"" + caption + "\"";
  }
  // A null tip skips the check, while an empty but non-null tip still requires an empty tooltip.
  if (!tip.isNull() && w->toolTip() != tip) {
    problems << name + " tells \"" + w->toolTip() + "\", designed \"" + tip + "\"";
  }
  return problems.join("; ");
}

}  // namespace qor::testing
