// Kilnbase's window, offscreen: its layout, the field checks with their window-wide switch,
// the check boxes, "..." and "&Create". Messages are answered by a scripted prompt and the job
// is recorded instead of run.
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <filesystem>

#include "common/qt_prompt.h"
#include "dbcreate/kilnbase_window.h"
#include "testing/form_testing.h"
#include "testing/scripted_prompt.h"
#include "testing/test_env.h"

namespace qor::dbcreate {

// One window with everything it reaches recorded.
struct Fixture {
  // Records every message the window shows. texts() and shown() are read back by the tests below.
  ScriptedPrompt prompt;
  // One DbCreateArguments for each time the window ran its job; "&Create" is expected to add
  // exactly one per accepted click.
  std::vector<DbCreateArguments> calls;
  // For each job call, whether the wait cursor was the override cursor at that moment.
  std::vector<bool> busy_pointer_during_call;
  std::deque<std::optional<std::string>> chosen_files;
  // Counts how many times the window asked for a file, cancels included.
  int dialogs = 0;
  std::unique_ptr<frmMain> window;

  Fixture() {
    window = std::make_unique<frmMain>(
        prompt,
        [this](const DbCreateArguments& a) {
          calls.push_back(a);
          QCursor* cursor = QApplication::overrideCursor();
          busy_pointer_during_call.push_back(cursor != nullptr &&
                                             cursor->shape() == Qt::WaitCursor);
        },
        [this](QWidget*) {
          ++dialogs;
          std::optional<std::string> chosen = chosen_files.front();
          chosen_files.pop_front();
          return chosen;
        });
  }
  // Looks a child up by object name; Qt's findChild returns nullptr when no child of that name and
  // type exists.
  template <typename T = QLineEdit>
  T* Get(const char* name) const {
    return window->findChild<T*>(name);
  }
  // The window must be active for the focus to move and for leaving a field to trigger its check.
  // Returns false when activation times out.
  bool Show() {
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window.get());
  }
  // Object name of the focused widget, or an empty string when no widget has the focus.
  QString Focused() const {
    QWidget* w = QApplication::focusWidget();
    return w != nullptr ? w->objectName() : QString();
  }
  // Leaves the focused field with the Tab key and lets the field check run.
  void Tab() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Delivers posted events, so the check of the field that was left has run before the caller
    // looks at the focus or the messages.
    QCoreApplication::sendPostedEvents();
  }
  QStringList Texts() const {
    QStringList out;
    for (const std::string& t : prompt.texts()) out << QString::fromStdString(t);
    return out;
  }
};

class TestFrmMain : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qputenv("QT_QPA_PLATFORM", "offscreen"); }

  // Each row names a control, the widget it sits in, its designed rectangle and its caption.
  // DesignedControlMismatch returns an empty string only when every row agrees with the built
  // window.
  void controlsStandWhereTheDesignPutsThem_data() {
    using qor::testing::DesignedControl;
    qor::testing::DesignedControlColumns();
    DesignedControl("lblSqlServer", "frmMain", {360, 360, 1455, 255}, "SQL Server");
    DesignedControl("txtServer", "frmMain", {2160, 360, 1935, 350}, "");
    DesignedControl("lblDatabase", "frmMain", {360, 960, 1575, 255}, "Database");
    DesignedControl("txtDatabase", "frmMain", {2160, 960, 1935, 350}, "");
    DesignedControl("lblUser", "frmMain", {360, 1560, 1335, 255}, "User Name");
    DesignedControl("txtUser", "frmMain", {2160, 1440, 1935, 350}, "");
    DesignedControl("lblPassword", "frmMain", {360, 2160, 1335, 255}, "Password");
    DesignedControl("txtPassword", "frmMain", {2160, 2040, 1935, 350}, "");
    DesignedControl("FrameDatabase", "frmMain", {240, 2880, 4575, 855}, "");
    DesignedControl("CheckDatabase", "FrameDatabase", {120, 0, 1575, 255}, "Create Database");
    DesignedControl("lblFilePath", "FrameDatabase", {120, 360, 1575, 255}, "SQLScript File");
    DesignedControl("txtScriptFile", "FrameDatabase", {1920, 240, 1935, 350}, "");
    DesignedControl("cmdBrowse", "FrameDatabase", {3960, 240, 495, 350}, "...");
    DesignedControl("FrameLogon", "frmMain", {240, 4080, 4575, 855}, "Logon Info");
    DesignedControl("CheckDSN", "FrameLogon", {120, 0, 1215, 255}, "Create DSN");
    DesignedControl("lblDsn", "FrameLogon", {120, 360, 1455, 255}, "System DSN Name");
    DesignedControl("txtDsn", "FrameLogon", {1920, 240, 1935, 350}, "");
    DesignedControl("cmdCreate", "frmMain", {840, 5400, 1335, 375}, "&Create");
    DesignedControl("cmdCancel", "frmMain", {3000, 5400, 1335, 375}, "Cl&ose");
  }
  void controlsStandWhereTheDesignPutsThem() {
    Fixture f;
    const QString mismatch = qor::testing::DesignedControlMismatch(f.window.get());
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
  }

  void theWindowHasItsCaptionAndSize() {
    Fixture f;
    QCOMPARE(f.window->windowTitle(), QString("Create Database and DSN"));
    // The designed size divided by 15: 5235 / 15 = 349 and 6120 / 15 = 408, so the window must be
    // 349 by 408.
    QCOMPARE(f.window->size(), QSize(qRound(5235 / 15.0), qRound(6120 / 15.0)));
  }

  void fieldsCarryTheirToolTips_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tip");
    QTest::newRow("txtServer") << "txtServer"
                               << "Fill the name of the SQL Server in this Field. The "
                                  "Application will connect to SQL server mentioned in this field";
    QTest::newRow("txtDatabase") << "txtDatabase"
                                 << "Fill the name of the Database. The Application will create "
                                    "a Database by this name on the SQL Server";
    QTest::newRow("txtUser") << "txtUser"
                             << "Fill the user name. The Application will use the value in this "
                                "field to connect to the SQL Server";
    // The trailing blank belongs to the expected tip text.
    QTest::newRow("txtPassword") << "txtPassword"
                                 << "Fill the password corresponding to the user name. ";
    QTest::newRow("txtScriptFile")
        << "txtScriptFile"
        << "Mention the complete path of the SQL Script file name. The Application will use "
           "this script file for inserting tables into the database.";
    QTest::newRow("txtDsn") << "txtDsn"
                            << "Fill the name of the DSN. The Application will make an entry by "
                               "this name in the System DSN list.";
  }
  void fieldsCarryTheirToolTips() {
    QFETCH(QString, name);
    QFETCH(QString, tip);
    Fixture f;
    QCOMPARE(f.Get(name.toUtf8().constData())->toolTip(), tip);
  }

  void thePasswordShowsAStarPerCharacter() {
    Fixture f;
    QLineEdit* password = f.Get("txtPassword");
    password->setText("s3cret");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // Six typed characters show as six stars while text() keeps the real password.
    QCOMPARE(password->displayText(), QString("******"));
  }

  // Every checked field is filled beforehand, so no field check stops the walk; the password may
  // stay empty.
  void tabWalksTheFieldsInTheirOrder() {
    Fixture f;
    QVERIFY(f.Show());
    for (const char* name : {"txtServer", "txtDatabase", "txtUser", "txtScriptFile", "txtDsn"}) {
      f.Get(name)->setText("x");
    }
    f.Get("txtServer")->setFocus();
    QStringList walked{f.Focused()};
    // Eleven Tab presses step through all eleven focusable controls, and the last press wraps back
    // to txtServer.
    for (int i = 0; i < 11; ++i) {
      f.Tab();
      walked << f.Focused();
    }
    QCOMPARE(walked, (QStringList{"txtServer", "txtDatabase", "txtUser", "txtPassword",
                                  "CheckDatabase", "txtScriptFile", "cmdBrowse", "CheckDSN",
                                  "txtDsn", "cmdCreate", "cmdCancel", "txtServer"}));
    // A full walk over filled fields shows no message at all.
    QVERIFY(f.prompt.shown().empty());
  }

  void checkBoxesEnableTheirFields() {
    Fixture f;
    auto* database = f.Get<QCheckBox>("CheckDatabase");
    auto* dsn = f.Get<QCheckBox>("CheckDSN");
    // Both jobs start switched on, so every field starts enabled.
    QVERIFY(database->isChecked() && dsn->isChecked());
    auto enabled = [&f] {
      QStringList on;
      for (const char* name : {"txtServer", "txtDatabase", "txtUser", "txtPassword",
                               "txtScriptFile", "cmdBrowse", "txtDsn"}) {
        if (f.window->findChild<QWidget*>(name)->isEnabled()) on << name;
      }
      return on;
    };
    const QStringList all{"txtServer",     "txtDatabase", "txtUser", "txtPassword",
                          "txtScriptFile", "cmdBrowse",   "txtDsn"};
    QCOMPARE(enabled(), all);
    // "Create Database" controls only the script field and its "..." button; the connection fields
    // stay enabled whatever the boxes hold.
    database->click();
    QCOMPARE(enabled(),
             (QStringList{"txtServer", "txtDatabase", "txtUser", "txtPassword", "txtDsn"}));
    // "Create DSN" controls only the DSN field. Unchecking both leaves just the four connection
    // fields enabled.
    dsn->click();
    QCOMPARE(enabled(), (QStringList{"txtServer", "txtDatabase", "txtUser", "txtPassword"}));
    database->click();
    QCOMPARE(enabled(), (QStringList{"txtServer", "txtDatabase", "txtUser", "txtPassword",
                                     "txtScriptFile", "cmdBrowse"}));
    dsn->click();
    QCOMPARE(enabled(), all);
  }

  void leavingAnEmptyFieldIsRefusedOnceAndReleasedTheNextTime() {
    Fixture f;
    QVERIFY(f.Show());
    f.Get("txtServer")->setFocus();

    // An empty field is refused: the message shows and the focus returns to it, and this sets the
    // window-wide switch.
    f.Tab();  // refused: the focus comes back
    QCOMPARE(f.Texts(), QStringList{"SQL Server cannot be Empty."});
    QCOMPARE(f.prompt.shown().back().icon, MessageIcon::kWarning);
    QCOMPARE(f.Focused(), QString("txtServer"));

    // With the switch set, leaving the same empty field again shows the message once more but lets
    // the focus go, and the switch is cleared.
    f.Tab();  // released
    QCOMPARE(f.Texts().size(), 2);
    QCOMPARE(f.Texts().back(), QString("SQL Server cannot be Empty."));
    QCOMPARE(f.Focused(), QString("txtDatabase"));

    // The switch is now clear, so leaving the next empty field, txtDatabase, is refused again and
    // sets the switch.
    f.Tab();  // the switch is off again: the next empty field is refused
    QCOMPARE(f.Texts().back(), QString("Database cannot be Empty."));
    QCOMPARE(f.Focused(), QString("txtDatabase"));

    QTest::keyClicks(f.Get("txtDatabase"), "qor");
    // Leaving a filled field neither shows a message nor touches the switch, so it stays set.
    f.Tab();  // a filled field lets the focus go without a word
    QCOMPARE(f.Texts().size(), 3);
    QCOMPARE(f.Focused(), QString("txtUser"));

    // A filled field left the switch on, so leaving the empty user field is let go at once.
    QTest::mouseClick(f.Get("txtPassword"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(f.Texts().back(), QString("User Name cannot be Empty."));
    QCOMPARE(f.Focused(), QString("txtPassword"));

    // Clicking into another field leaves the one with the focus just as Tab does.
    QTest::mouseClick(f.Get("txtUser"), Qt::LeftButton);  // the password is not checked
    QCoreApplication::sendPostedEvents();
    QCOMPARE(f.Texts().size(), 4);
    // With the switch clear, leaving the empty user field by a click is refused and the focus
    // stays there.
    QTest::mouseClick(f.Get("txtServer"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(f.Texts().size(), 5);
    QCOMPARE(f.Texts().back(), QString("User Name cannot be Empty."));
    QCOMPARE(f.Focused(), QString("txtUser"));

    QTest::keyClicks(f.Get("txtUser"), "sa");
    f.Tab();
    QCOMPARE(f.Focused(), QString("txtPassword"));
    // The password is never checked, so leaving it empty adds no fifth message.
    f.Tab();  // the password may stay empty
    QCOMPARE(f.Texts().size(), 5);
    QCOMPARE(f.Focused(), QString("CheckDatabase"));
  }

  // Uses a real QtPrompt instead of the scripted one, so a genuine modal QMessageBox takes the
  // focus and gives it back.
  void aRealMessageBoxSetsOffNoFurtherCheck() {
    QtPrompt prompt(nullptr, "Kilnbase");
    frmMain window(
        prompt, [](const DbCreateArguments&) {}, [](QWidget*) { return std::nullopt; });
    // The prompt must exist before the window that uses it, so it gets the window as its parent
    // only afterwards.
    prompt.SetParent(&window);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QLineEdit* server = window.findChild<QLineEdit*>("txtServer");
    server->setFocus();

    // Answers every box that comes up, noting its text.
    QStringList boxes;
    QTimer answer;
    // An interval of 0 makes the timer fire on each pass of the event loop, so any modal box is
    // answered as soon as it comes up.
    answer.setInterval(0);
    connect(&answer, &QTimer::timeout, [&boxes] {
      // activeModalWidget is null while no box is open, so most timeouts do nothing.
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxes << box->text();
        box->button(QMessageBox::Ok)->click();
      }
    });
    answer.start();
    QTest::keyClick(server, Qt::Key_Tab);
    // QTRY_COMPARE keeps the event loop running until the box has been shown and answered, or
    // until its timeout.
    QTRY_COMPARE(boxes, QStringList{"SQL Server cannot be Empty."});
    QTRY_COMPARE(window.focusWidget(), static_cast<QWidget*>(server));
    // The box taking the focus and giving it back is no operator leaving a field.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // A second box here would mean that the focus leaving for the box and coming back had been
    // taken for the operator leaving the field.
    QCOMPARE(boxes.size(), 1);
  }

  void theDsnFieldsOwnMessageHasNoFullStop() {
    Fixture f;
    QVERIFY(f.Show());
    f.Get("txtDsn")->setFocus();
    // The DSN field follows the same refuse-once, release-next rule, but its message has no full
    // stop.
    f.Tab();
    QCOMPARE(f.Texts(), QStringList{"System DSN Name cannot be Empty"});
    QCOMPARE(f.Focused(), QString("txtDsn"));
    f.Tab();
    QCOMPARE(f.Texts(),
             (QStringList{"System DSN Name cannot be Empty", "System DSN Name cannot be Empty"}));
    QCOMPARE(f.Focused(), QString("cmdCreate"));
  }

  // Each row lists the fields given text, the two check box states, the one message expected
  // (empty when the job must run) and the field that must then have the focus. The fields are
  // checked in the order server, database, user, script, DSN; the script counts only with the
  // database job and the DSN only with the DSN job.
  void createRefusesTheFirstEmptyFieldInOrder_data() {
    QTest::addColumn<QStringList>("filled");
    QTest::addColumn<bool>("database_job");
    QTest::addColumn<bool>("dsn_job");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focused");
    QStringList all{"txtServer", "txtDatabase", "txtUser", "txtScriptFile", "txtDsn"};
    QTest::newRow("nothing") << QStringList{} << true << true << "SQL Server cannot be Empty."
                             << "txtServer";
    QTest::newRow("server") << QStringList{"txtServer"} << true << true
                            << "Database cannot be Empty."
                            << "txtDatabase";
    // The user field is filled but the database field comes earlier in the order, so the database
    // field is the one reported.
    QTest::newRow("server, user") << QStringList{"txtServer", "txtUser"} << true << true
                                  << "Database cannot be Empty."
                                  << "txtDatabase";
    QTest::newRow("server, database")
        << QStringList{"txtServer", "txtDatabase"} << true << true << "User Name cannot be Empty."
        << "txtUser";
    QTest::newRow("no script") << QStringList{"txtServer", "txtDatabase", "txtUser", "txtDsn"}
                               << true << true << "SQLScript File cannot be Empty."
                               << "txtScriptFile";
    QTest::newRow("no script, no DSN") << QStringList{"txtServer", "txtDatabase", "txtUser"} << true
                                       << true << "SQLScript File cannot be Empty."
                                       << "txtScriptFile";
    QTest::newRow("no DSN") << QStringList{"txtServer", "txtDatabase", "txtUser", "txtScriptFile"}
                            << true << true << "System DSN Name cannot be Empty."
                            << "txtDsn";
    // An empty script field is ignored when the database job is off, so the job runs.
    QTest::newRow("no script, no database job")
        << QStringList{"txtServer", "txtDatabase", "txtUser", "txtDsn"} << false << true << ""
        << "";
    QTest::newRow("no DSN, no DSN job")
        << QStringList{"txtServer", "txtDatabase", "txtUser", "txtScriptFile"} << true << false
        << ""
        << "";
    QTest::newRow("all") << all << true << true << ""
                         << "";
  }
  void createRefusesTheFirstEmptyFieldInOrder() {
    QFETCH(QStringList, filled);
    QFETCH(bool, database_job);
    QFETCH(bool, dsn_job);
    QFETCH(QString, message);
    QFETCH(QString, focused);
    Fixture f;
    QVERIFY(f.Show());
    // " v " is not blank once trimmed, so it counts as filled.
    for (const QString& name : filled) f.Get(name.toUtf8().constData())->setText(" v ");
    f.Get<QCheckBox>("CheckDatabase")->setChecked(database_job);
    f.Get<QCheckBox>("CheckDSN")->setChecked(dsn_job);
    // The focus starts in the password field, and leaving an empty password adds no message, so
    // any message shown comes from "&Create".
    f.Get("txtPassword")->setFocus();

    QTest::mouseClick(f.Get<QPushButton>("cmdCreate"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents();
    // A row without a message must run the job exactly once, with the check box states passed
    // through unchanged.
    if (message.isEmpty()) {
      QVERIFY(f.prompt.shown().empty());
      QCOMPARE(f.calls.size(), std::size_t{1});
      QCOMPARE(f.calls[0].CreateDb, database_job);
      QCOMPARE(f.calls[0].CreateDsn, dsn_job);
      return;
    }
    // Only the first empty field in the order is reported, with a warning icon, and it receives
    // the focus.
    QCOMPARE(f.Texts(), QStringList{message});
    QCOMPARE(f.prompt.shown()[0].icon, MessageIcon::kWarning);
    QCOMPARE(f.Focused(), focused);
    QVERIFY(f.calls.empty());
  }

  void createPassesTrimmedValuesAndTheScriptInQuotes() {
    Fixture f;
    QVERIFY(f.Show());
    // Every value except the password is trimmed. The password is passed exactly as typed, inner
    // and outer blanks included.
    f.Get("txtServer")->setText("  sqlite:/srv/qor  ");
    f.Get("txtDatabase")->setText(" qor ");
    f.Get("txtUser")->setText(" sa ");
    f.Get("txtPassword")->setText(" pass word ");
    f.Get("txtScriptFile")->setText("  /srv/my scripts/local database.sql ");
    f.Get("txtDsn")->setText(" qor_local ");
    QTest::mouseClick(f.Get<QPushButton>("cmdCreate"), Qt::LeftButton);

    // Field order of the arguments as this test fills them: server, user, password, database,
    // quoted script path, DSN, then the two job switches. The script path is wrapped in double
    // quotes because it holds blanks.
    DbCreateArguments expected{
        "sqlite:/srv/qor", "sa", " pass word ", "qor", "\"/srv/my scripts/local database.sql\"",
        "qor_local",       true, true};
    QCOMPARE(f.calls.size(), std::size_t{1});
    QVERIFY(f.calls[0] == expected);
    // The wait cursor is set while the job runs and is gone again once the click has been handled.
    QCOMPARE(f.busy_pointer_during_call, std::vector<bool>{true});
    QVERIFY(QApplication::overrideCursor() == nullptr);
    // The window stays, with its values, ready for another run.
    QVERIFY(f.window->isVisible());
    // The field still shows its untrimmed text, and a second click runs the job a second time.
    QCOMPARE(f.Get("txtDatabase")->text(), QString(" qor "));
    QTest::mouseClick(f.Get<QPushButton>("cmdCreate"), Qt::LeftButton);
    QCOMPARE(f.calls.size(), std::size_t{2});
  }

  void browsePutsTheChosenFileIntoTheScriptField() {
    Fixture f;
    QLineEdit* script = f.Get("txtScriptFile");
    auto* browse = f.Get<QPushButton>("cmdBrowse");
    script->setText("/typed/by/hand.sql");
    // Queues four answers in order: cancel, a file, cancel, another file.
    f.chosen_files = {std::nullopt, "/x/one.sql", std::nullopt, "/y/two.sql"};
    QStringList seen;
    for (int i = 0; i < 4; ++i) {
      QTest::mouseClick(browse, Qt::LeftButton);
      seen << script->text();
    }
    // A cancel brings back the file chosen last, which is none at first.
    QCOMPARE(seen, (QStringList{"", "/x/one.sql", "/x/one.sql", "/y/two.sql"}));
    QCOMPARE(f.dialogs, 4);
  }

  void theScriptDialogAsksForSqlFiles() {
    // Built without a parent and without being shown, so its settings can be read directly.
    std::unique_ptr<QFileDialog> dialog = frmMain::MakeScriptFileDialog(nullptr);
    QCOMPARE(dialog->windowTitle(), QString("Choose SQL Script File"));
    QCOMPARE(dialog->nameFilters(), QStringList{"Sql Files (*.sql)"});
    QCOMPARE(dialog->defaultSuffix(), QString("sql"));
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    // Both sides are compared as canonical paths, so a temp folder reached through a symbolic link
    // still compares equal.
    QCOMPARE(QDir(dialog->directory()).canonicalPath(),
             QDir(QString::fromStdString(std::filesystem::temp_directory_path().string()))
                 .canonicalPath());
  }

  void closeHidesTheWindow() {
    Fixture f;
    QVERIFY(f.Show());
    // "Cl&ose" only hides the window; it neither runs the job nor shows a message.
    QTest::mouseClick(f.Get<QPushButton>("cmdCancel"), Qt::LeftButton);
    QVERIFY(!f.window->isVisible());
    QVERIFY(f.calls.empty());
    QVERIFY(f.prompt.shown().empty());
  }
};

}  // namespace qor::dbcreate

int main(int argc, char** argv) {
  // Test process setup runs before the QApplication exists.
  qor::testing::InitializeTestProcess();
  QApplication app(argc, argv);
  // Closing the window under test must not end the test program.
  QApplication::setQuitOnLastWindowClosed(false);
  qor::dbcreate::TestFrmMain test;
  // Runs every private slot of TestFrmMain in declaration order, with the *_data slots feeding
  // their tests.
  return QTest::qExec(&test, argc, argv);
}

#include "tst_kilnbase_window.moc"
