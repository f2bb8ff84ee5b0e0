#include "console/windows/box_field.h"

#include <QScrollBar>
#include <QTextCursor>

namespace qor::console {
namespace {

// The field's line breaks are its own: "\r\n" (and any stray "\r") becomes one.
QString Shown(const std::string& text) {
  QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

}  // namespace

BoxField::BoxField(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setUndoRedoEnabled(false);
  box_.SetView(this);
}

BoxField::~BoxField() { box_.SetView(nullptr); }

void BoxField::TextReset(const std::string& text) { setPlainText(Shown(text)); }

void BoxField::TextAppended(const std::string& piece) {
  // Appended at the end, not set anew: setting the whole text would cost a layout of all of it
  // for every entry.
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  end.insertText(Shown(piece));
  // The newest entry stays in sight, from its start.
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
}

}  // namespace qor::console
