// The message boxes of QtPrompt, answered by clicking their buttons from a timer.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "common/qt_prompt.h"
#include "testing/test_env.h"

namespace qor {

// A Qt Test object whose private slots run as test functions; a slot ending in _data supplies the
// rows for the slot of the same name without it.
class TestQtPrompt : public QObject {
  Q_OBJECT

 private:
  // What the box showed, filled in by AnswerNextBox while the box is still open.
  struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    Qt::TextFormat format = Qt::AutoText;
    QString details;
  };

  // Once the box is up, notes what it shows and presses `press` (the default button when
  // NoButton is given, as Enter would).
  static void AnswerNextBox(Seen* seen, QMessageBox::StandardButton press) {
    // A zero timer fires from the event loop that the box's exec runs, so the lambda can see the
    // box. seen points at the test's local, which lives long enough because the prompt call blocks
    // until the box closes.
    QTimer::singleShot(0, [seen, press] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // The box may not yet be the active modal widget when the timer fires; scheduling again
      // retries on the next turn of the event loop.
      if (box == nullptr) {
        AnswerNextBox(seen, press);
        return;
      }
      seen->title = box->windowTitle();
      seen->text = box->text();
      seen->icon = box->icon();
      seen->format = box->textFormat();
      seen->details = box->detailedText();
      for (QAbstractButton* b : box->buttons()) seen->buttons.append(box->standardButton(b));
      if (box->defaultButton() != nullptr) {
        seen->default_button = box->standardButton(box->defaultButton());
      }
      QAbstractButton* target =
          press == QMessageBox::NoButton ? box->defaultButton() : box->button(press);
      // Clicking the button ends exec with that button's value, which the prompt turns into its
      // result.
      if (target != nullptr) target->click();
    });
  }

 private slots:
  void messagesCarryTheProgramNameIconAndOneOkButton_data() {
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("expected");
    QTest::newRow("none") << int(MessageIcon::kNone) << int(QMessageBox::NoIcon);
    QTest::newRow("information") << int(MessageIcon::kInformation) << int(QMessageBox::Information);
    QTest::newRow("warning") << int(MessageIcon::kWarning) << int(QMessageBox::Warning);
    QTest::newRow("critical") << int(MessageIcon::kCritical) << int(QMessageBox::Critical);
    QTest::newRow("question") << int(MessageIcon::kQuestion) << int(QMessageBox::Question);
  }
  void messagesCarryTheProgramNameIconAndOneOkButton() {
    QFETCH(int, icon);
    QFETCH(int, expected);
    // With no parent, the box is modal to the whole application.
    QtPrompt prompt(nullptr, "Kilnbase");
    Seen seen;
    AnswerNextBox(&seen, QMessageBox::Ok);
    // The markup tags check that plain text is set, and the \r\n pairs check that they reach the
    // box as \n.
    prompt.ShowMessage("Database '<b>x</b>' created\r\n\r\nnext", static_cast<MessageIcon>(icon));
    QCOMPARE(seen.title, QString("Kilnbase"));
    QCOMPARE(seen.text, QString("Database '<b>x</b>' created\n\nnext"));
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(int(seen.icon), expected);
    // The buttons are collected in the box's order, so exactly one OK button is expected.
    QCOMPARE(seen.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
  }

  // The cause behind a fixed text is one click away: the box's details, its line breaks kept.
  void detailsStayBehindTheText() {
    QtPrompt prompt(nullptr, "QORServer");
    Seen seen;
    AnswerNextBox(&seen, QMessageBox::Ok);
    prompt.ShowMessage("Error while connecting", MessageIcon::kWarning,
                       "[IM002] Data source name not found\r\nsecond line");
    QCOMPARE(seen.text, QString("Error while connecting"));
    QCOMPARE(seen.details, QString("[IM002] Data source name not found\nsecond line"));
    // A second box, answered into its own Seen, checks that a message without details leaves
    // detailedText empty.
    Seen plain;
    AnswerNextBox(&plain, QMessageBox::Ok);
    prompt.ShowMessage("no details", MessageIcon::kNone);
    QCOMPARE(plain.details, QString());
  }

  void questionsAreTitledAndReturnTheButtonPressed_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("default_yes");
    QTest::addColumn<int>("press");
    QTest::addColumn<bool>("expected_yes");
    QTest::addColumn<QString>("expected_title");
    QTest::newRow("yes pressed") << "Database Creation" << true << int(QMessageBox::Yes) << true
                                 << "Database Creation";
    QTest::newRow("no pressed") << "Database Creation" << true << int(QMessageBox::No) << false
                                << "Database Creation";
    // These rows give an empty title, so the expected title is the program name, and press
    // NoButton, so the default answer decides the result.
    QTest::newRow("enter, default yes")
        << "" << true << int(QMessageBox::NoButton) << true << "Kilnbase";
    QTest::newRow("enter, default no")
        << "" << false << int(QMessageBox::NoButton) << false << "Kilnbase";
  }
  void questionsAreTitledAndReturnTheButtonPressed() {
    QFETCH(QString, title);
    QFETCH(bool, default_yes);
    QFETCH(int, press);
    QFETCH(bool, expected_yes);
    QFETCH(QString, expected_title);
    QtPrompt prompt(nullptr, "Kilnbase");
    Seen seen;
    // The press value travels through the table as an int and is cast back to the button enum.
    AnswerNextBox(&seen, static_cast<QMessageBox::StandardButton>(press));
    Answer answer =
        prompt.AskYesNo("Go on?", title.toStdString(), default_yes ? Answer::kYes : Answer::kNo);
    QCOMPARE(answer == Answer::kYes, expected_yes);
    QCOMPARE(seen.title, expected_title);
    QCOMPARE(seen.icon, QMessageBox::Question);
    // Exactly two buttons, Yes and No, in whatever order the box lays them out.
    QCOMPARE(seen.buttons.size(), 2);
    QVERIFY(seen.buttons.contains(QMessageBox::Yes));
    QVERIFY(seen.buttons.contains(QMessageBox::No));
    QCOMPARE(seen.default_button, default_yes ? QMessageBox::Yes : QMessageBox::No);
  }
};

}  // namespace qor

// QtPrompt needs a QApplication, so one is made before the test object runs; qExec's result
// becomes the exit status, non-zero when a test failed.
int main(int argc, char** argv) {
  qor::testing::InitializeTestProcess();
  QApplication app(argc, argv);
  qor::TestQtPrompt test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_qt_prompt.moc"
