#include "console/windows/box_field.h"

#include <QHelpEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolTip>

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

QString BoxField::NoteAt(const QPoint& position) const {
  // A line of the box is a block of the field: both count "\r\n" as one break.
  const int line = cursorForPosition(position).blockNumber();
  const TextBox::Note* note = line < 0 ? nullptr : box_.NoteAt(static_cast<std::size_t>(line));
  return note == nullptr ? QString() : QString::fromStdString(note->text);
}

bool BoxField::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString note = NoteAt(help->pos());
    if (note.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), note, viewport());
    }
    return true;
  }
  return QPlainTextEdit::viewportEvent(event);
}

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
