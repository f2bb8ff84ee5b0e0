// A box's field: a multi-line, read-only text field with both scroll bars that shows a
// TextBox and keeps showing it as entries arrive. An entry that carries a note (the cause of
// an alert) shows it as its tool tip.
#pragma once

#include <QPlainTextEdit>

#include "console/rules/mess_handler.h"

namespace qor::console {

class BoxField : public QPlainTextEdit, private TextBox::View {
 public:
  explicit BoxField(QWidget* parent = nullptr);
  ~BoxField() override;

  TextBox& box() { return box_; }
  // The note on the line shown at `position` of the viewport, or an empty text.
  QString NoteAt(const QPoint& position) const;

 protected:
  bool viewportEvent(QEvent* event) override;

 private:
  void TextReset(const std::string& text) override;
  void TextAppended(const std::string& piece) override;

  TextBox box_;
};

}  // namespace qor::console
