/*
 * Shows the programs' messages and yes/no questions as modal Qt message boxes. Each call builds a
 * fresh box on the stack, converts the UTF-8 text with BoxText, which turns \r\n breaks into \n,
 * and blocks in exec until the box is closed. Messages are titled with the program name, and
 * questions with their own title when one is given. Both kinds show their text as plain text.
 */
#include "common/qt_prompt.h"

#include <QMessageBox>
#include <utility>

namespace qor {
namespace {

// kNone breaks out to the NoIcon return after the switch, so the box draws no icon for it.
QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation:
      return QMessageBox::Information;
    case MessageIcon::kWarning:
      return QMessageBox::Warning;
    case MessageIcon::kCritical:
      return QMessageBox::Critical;
    case MessageIcon::kQuestion:
      return QMessageBox::Question;
    case MessageIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

// The length is passed so that the view need not end in a NUL.
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QtPrompt::QtPrompt(QWidget* parent, QString program_name)
    : parent_(parent), program_name_(std::move(program_name)) {}

QString QtPrompt::BoxText(std::string_view text) {
  QString box = FromUtf8(text);
  box.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return box;
}

void QtPrompt::ShowMessage(std::string_view text, MessageIcon icon, std::string_view details) {
  QMessageBox box(BoxIcon(icon), program_name_, BoxText(text), QMessageBox::Ok, parent_);
  // Names typed by the operator end up in the text; they are never markup.
  box.setTextFormat(Qt::PlainText);
  if (!details.empty()) box.setDetailedText(BoxText(details));
  box.exec();
}

Answer QtPrompt::AskYesNo(std::string_view text, std::string_view title, Answer default_answer) {
  QString box_title = title.empty() ? program_name_ : FromUtf8(title);
  QMessageBox box(QMessageBox::Question, box_title, BoxText(text),
                  QMessageBox::Yes | QMessageBox::No, parent_);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(default_answer == Answer::kYes ? QMessageBox::Yes : QMessageBox::No);
  // Closing the box without a choice keeps things as they are.
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes ? Answer::kYes : Answer::kNo;
}

}  // namespace qor
