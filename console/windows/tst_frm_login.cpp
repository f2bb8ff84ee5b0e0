// The login window offscreen: its layout, and the login that "OK" runs, step by step, against
// the real databases (SQLite and PostgreSQL), the LDIF directory and the run's directory
// server. Messages are answered by a scripted prompt; a login that passes opens the real main
// window.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>

#include "common/connection_string.h"
#include "common/qt_prompt.h"
#include "common/text.h"
#include "common/twips.h"
#include "console/rules/config_file.h"
#include "console/windows/frm_login.h"
#include "console/windows/frm_main.h"
#include "directory/directory.h"
#include "directory/ldap_directory.h"
#include "testing/form_testing.h"
#include "testing/scripted_prompt.h"
#include "testing/test_env.h"

namespace qor::console {

using qor::testing::Backend;
using qor::testing::ReadFile;
using qor::testing::ScopedEnv;
using qor::testing::TempDir;
using qor::testing::TestDatabase;
using qor::testing::TestEnv;
using qor::testing::WriteFile;

// The bus components of the login tests' own LDIF directory.
constexpr const char* kDirectoryLdif =
    "dn: cn=ERP1, o=Acme\ncompanynumber: 100\n\n"
    "dn: cn=ERP1-zero, o=Acme\ncompanynumber: 0100\n\n"
    "dn: cn=ERP2, o=Acme\ncompanynumber: 200\n\n"
    "dn: cn=huge, o=Acme\ncompanynumber: 4294967296\n";

// A login window with everything it reaches recorded, and a main window when it passes.
struct Fixture {
  // Every path the fixture uses lies under this directory, so each test has its own config file
  // and log folder.
  TempDir dir;
  std::filesystem::path config = dir.path() / kConfigFileName;
  std::filesystem::path log = dir.path() / "log";
  // Members are built in declaration order, so dir exists before this path is formed. The variable
  // points the login at the fixture's LDIF file for the fixture's lifetime.
  ScopedEnv directory{directory::kDirectoryVariable, (dir.path() / "directory.ldif").string()};
  // Answers the window's messages from queued answers and records each text, icon and detail in
  // the order shown.
  ScriptedPrompt prompt;
  // How the window looked at the moment the company lookup ran, so tests can check that it was
  // disabled and busy during the lookup.
  struct Lookup {
    bool window_enabled;
    bool wait_cursor;
  };
  std::vector<Lookup> lookups;
  LoginSettings settings;
  std::unique_ptr<frmMain> main_window;
  std::unique_ptr<frmLogin> window;

  // Passing false leaves the directory file unwritten, for tests that set the directory variable
  // themselves.
  explicit Fixture(bool write_directory = true) {
    if (write_directory) WriteFile(dir.path() / "directory.ldif", kDirectoryLdif);
    // The log folder already exists, so the log check asks nothing.
    std::filesystem::create_directory(log);
  }
  // The window reads the config file when it is built, so a test must set config before calling
  // Open.
  void Open() {
    Login::Steps steps;
    // Records the window's state and then does the real lookup.
    steps.lookup_company = [this](const std::string& bus) {
      QCursor* cursor = QApplication::overrideCursor();
      lookups.push_back(
          {window->isEnabled(), cursor != nullptr && cursor->shape() == Qt::WaitCursor});
      return LookupCompany(bus);
    };
    // Keeps the settings the login passed on and opens a real main window; the window is shown
    // only if Start succeeds.
    steps.open_main_window = [this](const LoginSettings& kept, const std::string& database_field,
                                    const std::string& reported) {
      settings = kept;
      main_window = std::make_unique<frmMain>(
          settings, MainWindowCaption(kMainWindowCaption, database_field, reported), prompt,
          ConsoleSession::Options{});
      if (main_window->Start()) main_window->show();
    };
    // The steps capture this, and the window is a member of the fixture, so the fixture outlives
    // them.
    window = std::make_unique<frmLogin>(prompt, config, std::move(steps));
  }
  QLineEdit* Field(const char* name) const { return window->findChild<QLineEdit*>(name); }
  void Type(const char* name, const std::string& text) {
    Field(name)->setText(QString::fromStdString(text));
  }
  // Fields that reach `db` through its DSN, with the connection `bus`.
  void FillFor(const TestDatabase& db, const std::string& connection = "ERP1") {
    ConnectionString cs = ConnectionString::Parse(db.connection_string());
    Type("txtdsn", *cs.Get("DSN"));
    Type("txtdatabase", db.name());
    Type("txtUserName", cs.Get("UID").value_or(""));
    Type("txtPassword", cs.Get("PWD").value_or(""));
    Type("txtconnection", connection);
    Type("txtorganization", "Acme");
    Type("txtlog", log.string());
  }
  // The tests read the results right after the click, so the whole login runs within it.
  void ClickOK() { QTest::mouseClick(window->findChild<QPushButton*>("cmdOK"), Qt::LeftButton); }
  QStringList Texts() const {
    QStringList out;
    for (const std::string& t : prompt.texts()) out << QString::fromStdString(t);
    return out;
  }
  // The window as a login that did not pass leaves it.
  bool StillUsable() const {
    // A login that did not pass must leave the window enabled, no override cursor, a result of 0
    // and no main window.
    return window->isEnabled() && QApplication::overrideCursor() == nullptr &&
           window->result() == 0 && main_window == nullptr;
  }
};

std::vector<std::vector<Variant>> Companies(const TestDatabase& db) {
  // Each row holds one Variant, the comp value.
  return db.Connect()->Query("select comp from tscompany");
}

class TestFrmLogin : public QObject {
  Q_OBJECT

 private slots:
  void controlsStandWhereTheDesignPutsThem_data() {
    // Sets up the data columns; each row then gives one control's name, parent, x, y, width and
    // height in twips, its caption and its tool tip.
    qor::testing::DesignedControlColumns();
    // Every field's tool tip is checked: none where none is given.
    auto row = [](const char* name, const char* parent, QRect twips, const char* caption,
                  const char* tip = "") {
      qor::testing::DesignedControl(name, parent, twips, caption, tip);
    };
    row("FrameDatabase", "frmLogin", {426, 360, 4367, 2895}, "DataBase Connection");
    row("lblDsn", "FrameDatabase", {240, 525, 1215, 255}, "DSN");
    // The single blank caption matches the text that the DSN field shows on a first start.
    row("txtdsn", "FrameDatabase", {1500, 480, 2325, 345}, " ",
        "A Data Source Name which connects to the  respective Database Provider");
    row("lblDatabase", "FrameDatabase", {240, 1125, 1215, 255}, "DataBase");
    row("txtdatabase", "FrameDatabase", {1500, 1080, 2325, 345}, " ");
    row("lblUserName", "FrameDatabase", {240, 1725, 1215, 255}, "&User Name:");
    row("txtUserName", "FrameDatabase", {1500, 1680, 2325, 345}, "",
        "User Name for the respective DSN");
    row("lblPassword", "FrameDatabase", {240, 2325, 1215, 255}, "&Password:");
    row("txtPassword", "FrameDatabase", {1500, 2280, 2325, 345}, "",
        "Password to the respective DSN");
    row("FrameMeridel", "frmLogin", {426, 3600, 4367, 2175}, "Meridel");
    row("lblConnection", "FrameMeridel", {240, 525, 1215, 255}, "Connection ");
    row("txtconnection", "FrameMeridel", {1500, 480, 2325, 345}, "", "Component Name for Meridel");
    row("lblOrganization", "FrameMeridel", {240, 1125, 1215, 255}, "Organization");
    row("txtorganization", "FrameMeridel", {1500, 1080, 2325, 345}, "",
        "Component Domain for Meridel");
    row("lblLog", "FrameMeridel", {240, 1725, 1215, 255}, "Log Directory");
    row("txtlog", "FrameMeridel", {1500, 1680, 2325, 345}, "",
        "The Directory where the log information is stored.");
    row("cmdOK", "frmLogin", {1080, 6240, 1215, 375}, "OK");
    row("cmdCancel", "frmLogin", {2940, 6240, 1215, 375}, "Cancel");
  }
  void controlsStandWhereTheDesignPutsThem() {
    Fixture f;
    f.Open();
    // An empty text means that every control matches its row.
    const QString mismatch = qor::testing::DesignedControlMismatch(f.window.get());
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
  }

  void theWindowIsAFixedDialog() {
    Fixture f;
    f.Open();
    frmLogin& w = *f.window;
    QCOMPARE(w.windowTitle(), QString("Login For Tarvik Service Scheduler"));
    // The size comes from twips; a minimum equal to the maximum keeps the user from resizing the
    // window.
    QCOMPARE(w.size(), QSize(Twips(5235), Twips(7095)));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // A tool window stays out of the task bar.
    QCOMPARE(w.windowType(), Qt::Tool);
    // The default button is what Return in a field presses, which the next test relies on.
    QVERIFY(w.findChild<QPushButton*>("cmdOK")->isDefault());
    QCOMPARE(f.Field("txtPassword")->echoMode(), QLineEdit::Password);
    // The buddies let the "&U" and "&P" shortcuts move the focus into the fields.
    QCOMPARE(w.findChild<QLabel*>("lblUserName")->buddy(), f.Field("txtUserName"));
    QCOMPARE(w.findChild<QLabel*>("lblPassword")->buddy(), f.Field("txtPassword"));
    // Centred on the screen when shown.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QRect screen = w.screen()->availableGeometry();
    // Allows 2 pixels for rounding.
    QVERIFY(qAbs(w.frameGeometry().center().x() - screen.center().x()) <= 2);
    QVERIFY(qAbs(w.frameGeometry().center().y() - screen.center().y()) <= 2);
  }

  void enterLogsInAndEscapeCancels() {
    {
      Fixture f;
      f.Open();
      f.window->show();
      QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
      // Return runs the login on the first-start fields, which stop at the empty DSN.
      QTest::keyClick(f.Field("txtdsn"), Qt::Key_Return);
      QCOMPARE(f.Texts(), QStringList{"DSN should be specified"});
    }
    Fixture f;
    f.Open();
    f.window->show();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    // Escape closes the window as cancelled and shows no message.
    QTest::keyClick(f.Field("txtdsn"), Qt::Key_Escape);
    QCOMPARE(f.window->result(), int(frmLogin::kCancelled));
    QVERIFY(!f.window->isVisible());
    QVERIFY(f.prompt.shown().empty());
  }

  void aMissingConfigFileGivesTheFirstStartsFields() {
    Fixture f;
    f.Open();
    // A first start leaves a single blank in the DSN and database fields and empties every other
    // field.
    QCOMPARE(f.Field("txtdsn")->text(), QString(" "));
    QCOMPARE(f.Field("txtdatabase")->text(), QString(" "));
    for (const char* name :
         {"txtUserName", "txtPassword", "txtconnection", "txtorganization", "txtlog"}) {
      QVERIFY2(f.Field(name)->text().isEmpty(), name);
    }
    QVERIFY(f.prompt.shown().empty());
  }

  // The four empty-field checks, in their order; a blank counts as empty.
  void emptyFieldsAreRefusedInOrder_data() {
    QTest::addColumn<QStringList>("fields");  // dsn, connection, organization, log
    QTest::addColumn<QString>("message");
    // The checks stop at the first empty field: the organization row also has an empty log, yet
    // only the organization message appears.
    QTest::newRow("first start") << QStringList{" ", "", "", ""} << "DSN should be specified";
    QTest::newRow("blank DSN") << QStringList{"   ", "c", "o", "/tmp"} << "DSN should be specified";
    QTest::newRow("connection") << QStringList{"d", " ", "o", "/tmp"}
                                << "Connection string to LDAP Server Must be filled";
    QTest::newRow("organization") << QStringList{"d", "c", "", ""}
                                  << "Organization string to LDAP Server Must be filled";
    QTest::newRow("log directory")
        << QStringList{"d", "c", "o", "  "} << "Log Directory should be specified";
  }
  void emptyFieldsAreRefusedInOrder() {
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    Fixture f;
    f.Open();
    f.Type("txtdsn", fields[0].toStdString());
    f.Type("txtconnection", fields[1].toStdString());
    f.Type("txtorganization", fields[2].toStdString());
    f.Type("txtlog", fields[3].toStdString());
    f.ClickOK();
    QCOMPARE(f.Texts(), QStringList{message});
    // Refusals use the information icon.
    QCOMPARE(f.prompt.shown()[0].icon, MessageIcon::kInformation);
    // No lookup ran, so the checks come before the directory.
    QVERIFY(f.lookups.empty());
    QVERIFY(f.StillUsable());
    // A refused login writes no config file.
    QVERIFY(!std::filesystem::exists(f.config));
  }

  // A value that the workers' command line cannot carry (it holds a comma, which separates the
  // line's items) is refused before anything else happens, naming its field.
  void aFieldWithACommaIsRefusedNamingIt_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("label");
    QTest::newRow("DSN") << "txtdsn"
                         << "DSN";
    QTest::newRow("database") << "txtdatabase"
                              << "DataBase";
    QTest::newRow("user name") << "txtUserName"
                               << "User Name";
    QTest::newRow("connection") << "txtconnection"
                                << "Connection";
    QTest::newRow("organization") << "txtorganization"
                                  << "Organization";
    QTest::newRow("log directory") << "txtlog"
                                   << "Log Directory";
  }
  void aFieldWithACommaIsRefusedNamingIt() {
    QFETCH(QString, field);
    QFETCH(QString, label);
    Fixture f;
    f.Open();
    // The log field names a folder that exists, so only the comma can fail.
    const std::string log = f.dir.path().string();
    const std::pair<const char*, std::string> values[] = {
        {"txtdsn", "d"},        {"txtdatabase", "db"},    {"txtUserName", "u"},
        {"txtconnection", "c"}, {"txtorganization", "o"}, {"txtlog", log}};
    for (const auto& [name, value] : values) {
      // Only the field under test gets the comma.
      f.Type(name, name == field ? value + ",more" : value);
    }
    f.ClickOK();
    QCOMPARE(f.Texts(), QStringList{QString::fromStdString(CommaMessage(label.toStdString()))});
    // Also pins the message's opening, not just its equality with CommaMessage.
    QVERIFY(f.Texts()[0].startsWith("The " + label + " must not hold a comma"));
    QVERIFY(f.lookups.empty());
    QVERIFY(f.StillUsable());
    QVERIFY(!std::filesystem::exists(f.config));
  }

  void aMissingLogDirectoryIsCreatedOnlyWhenWanted() {
    TestDatabase db(Backend::kSqlite);
    // No: nothing happens.
    {
      Fixture f;
      f.Open();
      f.FillFor(db);
      // The leading blank shows that the question repeats the field exactly as typed.
      const std::string typed = " " + (f.dir.path() / "new logs").string();
      f.Type("txtlog", typed);
      f.prompt.QueueAnswer(Answer::kNo);
      f.ClickOK();
      QCOMPARE(f.Texts(), QStringList{QString::fromStdString(
                              "Directory " + typed + " doesn't exist\r\nCreate directory?")});
      QVERIFY(f.prompt.shown()[0].question);
      QVERIFY(!std::filesystem::exists(f.dir.path() / "new logs"));
      QVERIFY(f.lookups.empty());
      QVERIFY(f.StillUsable());
      QVERIFY(!std::filesystem::exists(f.config));
    }
    // Yes, but the parent is missing too: one level only.
    {
      Fixture f;
      f.Open();
      f.FillFor(db);
      // Two levels are missing, and only one level is created, so creation fails with a warning
      // and nothing is left behind.
      f.Type("txtlog", (f.dir.path() / "no parent" / "logs").string());
      f.prompt.QueueAnswer(Answer::kYes);
      f.ClickOK();
      QCOMPARE(f.Texts().size(), 2);
      QCOMPARE(f.Texts()[1], QString("Error in Log Directory Name.\r\nEnsure that a fully valid "
                                     "pathname is entered"));
      QCOMPARE(f.prompt.shown()[1].icon, MessageIcon::kWarning);
      QVERIFY(!std::filesystem::exists(f.dir.path() / "no parent"));
      QVERIFY(f.StillUsable());
    }
    // Yes: created, and the login goes on.
    Fixture f;
    f.Open();
    f.FillFor(db);
    f.Type("txtlog", (f.dir.path() / "new logs").string());
    f.prompt.QueueAnswer(Answer::kYes);
    f.ClickOK();
    // The only message is the question; the login then passes.
    QCOMPARE(f.Texts().size(), 1);
    QVERIFY(std::filesystem::is_directory(f.dir.path() / "new logs"));
    QCOMPARE(f.window->result(), int(frmLogin::kLoggedIn));
  }

  // The whole login on both databases: busy while it works, the company bound, config.ini
  // written without the password, the main window open with its caption.
  void aLoginBindsAnEmptyDatabaseAndOpensTheMainWindow_data() {
    QTest::addColumn<Backend>("backend");
    QTest::newRow("SQLite") << Backend::kSqlite;
    QTest::newRow("PostgreSQL") << Backend::kPostgres;
  }
  void aLoginBindsAnEmptyDatabaseAndOpensTheMainWindow() {
    QFETCH(Backend, backend);
    TestDatabase db(backend);
    Fixture f;
    f.Open();
    f.FillFor(db);
    // The database field as typed goes into the caption.
    f.Type("txtdatabase", " " + db.name());
    f.ClickOK();
    QVERIFY2(f.Texts().isEmpty(), qPrintable(f.Texts().join(" | ")));
    QCOMPARE(f.window->result(), int(frmLogin::kLoggedIn));
    QVERIFY(!f.window->isVisible());
    // The lookup ran exactly once, while the window was disabled under a wait cursor, and the
    // cursor was restored afterwards.
    QCOMPARE(f.lookups.size(), size_t(1));
    QVERIFY(!f.lookups[0].window_enabled);
    QVERIFY(f.lookups[0].wait_cursor);
    QVERIFY(QApplication::overrideCursor() == nullptr);

    // The empty tscompany table gets the directory's company number for the connection's entry.
    QCOMPARE(Companies(db), (std::vector<std::vector<Variant>>{{Variant(100)}}));
    QVERIFY(f.main_window != nullptr);
    QCOMPARE(f.main_window->windowTitle(), QString::fromStdString(std::string(kMainWindowCaption) +
                                                                  " - DataBase:  " + db.name()));
    // The bus component is the directory entry's name, built from the connection and organization
    // fields.
    QCOMPARE(f.settings.busComponentName, std::string("cn=ERP1, o=Acme"));
    QCOMPARE(f.settings.database, db.name());
    QCOMPARE(f.settings.logDirectory, f.log.string());

    // The config file holds six quoted "KEY\@value" lines joined by "\r\n", in this order, and the
    // password is never among them.
    const std::string saved = ReadFile(f.config);
    const std::string password = f.Field("txtPassword")->text().toStdString();
    if (!password.empty()) QVERIFY(saved.find(password) == std::string::npos);
    QCOMPARE(saved, "\"USERNAME\\@" + f.Field("txtUserName")->text().toStdString() +
                        "\"\r\n\"LOGFILE\\@" + f.log.string() +
                        "\"\r\n\"ORGANIZATION\\@Acme\"\r\n\"CONNECTION\\@ERP1\"\r\n\"DSN\\@" +
                        f.Field("txtdsn")->text().toStdString() + "\"\r\n\"DATABASE\\@ " +
                        db.name() + "\"\r\n");
    // The next start shows the fields again, the password empty.
    f.main_window.reset();
    // A second window on the same config file stands for the next start.
    Fixture next;
    // Set before Open, because the window reads the file when it is built.
    next.config = f.config;
    next.Open();
    QCOMPARE(next.Field("txtdatabase")->text().toStdString(), " " + db.name());
    QCOMPARE(next.Field("txtconnection")->text(), QString("ERP1"));
    // The password was not saved, so it comes back empty.
    QCOMPARE(next.Field("txtPassword")->text(), QString());
  }

  // The company number compares as a number; a different company ends the program unsaved.
  void theCompanyCheck_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("connection");
    QTest::addColumn<bool>("passes");
    for (Backend b : qor::testing::AllBackends()) {
      QByteArray name = qor::testing::BackendName(b);
      QTest::newRow(name + ", equal") << b << "ERP1" << true;
      // The directory gives "0100" here; as a number it equals 100, so the check passes.
      QTest::newRow(name + ", 0100 against 100") << b << "ERP1-zero" << true;
      QTest::newRow(name + ", different") << b << "ERP2" << false;
    }
  }
  void theCompanyCheck() {
    QFETCH(Backend, backend);
    QFETCH(QString, connection);
    QFETCH(bool, passes);
    TestDatabase db(backend);
    // The database already holds company 100, so the directory's number is compared with it, not
    // bound.
    db.Connect()->Execute("insert into tscompany (comp) values (100)");
    Fixture f;
    const std::string previous = "\"DSN\\@before\"\r\n";
    // A config file from before shows that a passing login overwrites it and a conflict leaves it
    // untouched.
    WriteFile(f.config, previous);
    f.Open();
    f.FillFor(db, connection.toStdString());
    f.ClickOK();
    // In every case the table keeps its single row of 100.
    QCOMPARE(Companies(db), (std::vector<std::vector<Variant>>{{Variant(100)}}));
    if (passes) {
      QVERIFY2(f.Texts().isEmpty(), qPrintable(f.Texts().join(" | ")));
      QCOMPARE(f.window->result(), int(frmLogin::kLoggedIn));
      QVERIFY(ReadFile(f.config) != previous);
      return;
    }
    // The critical message names the directory's company and the database.
    QCOMPARE(f.Texts(),
             QStringList{QString::fromStdString(
                 "Data Synch Conflict: \r\nThe Meridel Connection is configured to read data "
                 "from company 200 , \r\nwhereas the database '" +
                 db.name() + "' contains data updated from a different company ")});
    QCOMPARE(f.prompt.shown()[0].icon, MessageIcon::kCritical);
    // A conflict ends with its own result and opens no main window.
    QCOMPARE(f.window->result(), int(frmLogin::kConflict));
    QVERIFY(f.main_window == nullptr);
    QCOMPARE(ReadFile(f.config), previous);
  }

  // Without a database field the data source's own database is used and named.
  void anEmptyDatabaseFieldUsesTheDataSourcesDatabase_data() {
    QTest::addColumn<Backend>("backend");
    QTest::newRow("SQLite") << Backend::kSqlite;
    QTest::newRow("PostgreSQL") << Backend::kPostgres;
  }
  void anEmptyDatabaseFieldUsesTheDataSourcesDatabase() {
    QFETCH(Backend, backend);
    TestDatabase db(backend);
    Fixture f;
    // A user data source of the test's own whose database is the test database.
    const TestEnv& env = TestEnv::Get();
    // Named anew each time: the driver manager keeps what it read of a data source.
    const std::string dsn = qor::testing::UniqueName("qor_login_dsn_");
    // A user data source whose database is the test database, in the driver manager's ini format.
    std::string entry = "[" + dsn + "]\n";
    if (backend == Backend::kSqlite) {
      entry += "Driver=SQLite3\nDatabase=" + db.file().string() + "\n";
    } else {
      entry += "Driver=PostgreSQL\nServername=" + env.pg_host +
               "\nPort=" + std::to_string(env.pg_port) + "\nDatabase=" + db.name() + "\n";
    }
    WriteFile(f.dir.path() / "odbc.ini", entry);
    // Must be set before the login connects, so the driver manager reads this file for user data
    // sources.
    ScopedEnv user_dsns("ODBCINI", (f.dir.path() / "odbc.ini").string());
    f.Open();
    f.FillFor(db);
    f.Type("txtdsn", dsn);
    // A field of blanks counts as empty.
    f.Type("txtdatabase", "   ");
    f.ClickOK();
    QVERIFY2(f.Texts().isEmpty(), qPrintable(f.Texts().join(" | ")));
    QVERIFY(f.main_window != nullptr);
    // The database that the connection reports is named after a single space.
    QCOMPARE(f.main_window->windowTitle(),
             QString::fromStdString(std::string(kMainWindowCaption) + " - DataBase: " + db.name()));
    // The blank field is kept as empty, not as the blanks typed.
    QCOMPARE(f.settings.database, std::string());
  }

  void theCaptionRule() {
    const std::string c = kMainWindowCaption;
    // A database field that is not blank goes in as typed after " - DataBase: ", hence two spaces
    // before "db". A blank field uses the reported name, and when that is blank too the caption
    // stands alone.
    QCOMPARE(MainWindowCaption(c, " db ", "other"), c + " - DataBase:  db ");
    QCOMPARE(MainWindowCaption(c, "   ", "reported"), c + " - DataBase: reported");
    QCOMPARE(MainWindowCaption(c, "", " "), c);
    QCOMPARE(MainWindowCaption(c, "", ""), c);
  }

  // A login that cannot connect names what to check; the window stays usable.
  void aConnectionThatFailsIsNamed_data() {
    QTest::addColumn<QString>("dsn");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("cause");
    // Neither a data source that does not exist nor a database that does not exist under an
    // existing one can connect.
    QTest::newRow("unknown data source") << "qor_no_such_dsn"
                                         << ""
                                         << "Data source name not found";
    QTest::newRow("unknown database") << "qor_pg"
                                      << "qor_no_such_database"
                                      << "\"qor_no_such_database\" does not exist";
  }
  void aConnectionThatFailsIsNamed() {
    QFETCH(QString, dsn);
    QFETCH(QString, database);
    QFETCH(QString, cause);
    // The PostgreSQL database only supplies the user name and password through FillFor.
    TestDatabase db(Backend::kPostgres);
    Fixture f;
    f.Open();
    f.FillFor(db);
    f.Type("txtdsn", dsn.toStdString());
    f.Type("txtdatabase", database.toStdString());
    f.ClickOK();
    QCOMPARE(f.Texts(), QStringList{"Error while connecting to the Database.\r\nCheck the DSN, "
                                    "Database, User Name and Password for validness"});
    QCOMPARE(f.prompt.shown()[0].icon, MessageIcon::kWarning);
    // The driver's own words are behind the fixed text.
    const std::string details = f.prompt.shown()[0].details;
    QVERIFY2(details.find(cause.toStdString()) != std::string::npos, details.c_str());
    // The failure leaves the window usable and writes no config file.
    QVERIFY(f.StillUsable());
    QVERIFY(!std::filesystem::exists(f.config));
  }

  // The same failure in a real message box: its details show the cause.
  void theConnectionErrorBoxHoldsTheCauseInItsDetails() {
    TempDir dir;
    ScopedEnv directory{directory::kDirectoryVariable, (dir.path() / "directory.ldif").string()};
    WriteFile(dir.path() / "directory.ldif", kDirectoryLdif);
    // A real prompt, answered by a timer instead of a script.
    QtPrompt prompt(nullptr, "QORServer");
    Login::Steps steps;
    // Opening the main window does nothing here; the login never gets that far.
    steps.open_main_window = [](const LoginSettings&, const std::string&, const std::string&) {};
    frmLogin window(prompt, dir.path() / kConfigFileName, std::move(steps));
    window.findChild<QLineEdit*>("txtdsn")->setText("qor_no_such_dsn");
    window.findChild<QLineEdit*>("txtconnection")->setText("ERP1");
    window.findChild<QLineEdit*>("txtorganization")->setText("Acme");
    window.findChild<QLineEdit*>("txtlog")->setText(QString::fromStdString(dir.path().string()));
    QString text, details;
    // The single shot fires once the click's event loop turns. The answer then retries every 10 ms
    // until a message box is the active modal widget, reads it and clicks Ok so that the click can
    // return.
    QTimer::singleShot(0, [&] {
      // The lambda captures its own std::function by reference, so it can schedule itself again.
      std::function<void()> answer = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
          QTimer::singleShot(10, answer);
          return;
        }
        text = box->text();
        details = box->detailedText();
        box->button(QMessageBox::Ok)->click();
      };
      answer();
    });
    QTest::mouseClick(window.findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    // The box shows "\n" where the scripted prompt records "\r\n".
    QCOMPARE(text, QString("Error while connecting to the Database.\nCheck the DSN, Database, User "
                           "Name and Password for validness"));
    QVERIFY2(details.contains("Data source name not found"), qPrintable(details));
  }

  // A password that holds ";", "{" and "}" still connects: the connection string braces it.
  void aPasswordThatWouldSplitAConnectionStringConnects() {
    // The role goes after the database that it was granted rights in.
    qor::testing::PostgresTestRole role("p;w{x}}=1;UID=qor");
    TestDatabase db(Backend::kPostgres);
    role.GrantTables(db);
    Fixture f;
    f.Open();
    f.FillFor(db);
    // The role's password holds ";", "{" and "}".
    f.Type("txtUserName", role.name());
    f.Type("txtPassword", role.password());
    f.ClickOK();
    QVERIFY2(f.Texts().isEmpty(), qPrintable(f.Texts().join(" | ")));
    QCOMPARE(f.window->result(), int(frmLogin::kLoggedIn));
    // The password stays in the settings kept in memory but never reaches the config file.
    QCOMPARE(f.settings.password, role.password());
    QVERIFY(ReadFile(f.config).find("p;w{x}") == std::string::npos);
  }

  // Every failure of the directory is shown by its own words, without an icon, on both
  // backends; the window stays usable and nothing is saved.
  void directoryFailuresAreShownInTheirOwnWords_data() {
    const TestEnv& env = TestEnv::Get();
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QStringList>("mentions");  // empty: the login passes
    const QString ldif =
        QString::fromStdString(qor::testing::TestDataPath("directory.ldif").string());
    const QString server = QString::fromStdString(env.ldap_uri);
    const QString down = "ldap://127.0.0.1:1";
    // Each case runs once against the LDIF file and once against the server.
    for (const auto& [backend, location] : {std::pair{"LDIF", ldif}, {"server", server}}) {
      QByteArray name = backend;
      QTest::newRow(name + ", found") << location << "ERP1" << QStringList{};
      // A missing entry is reported with the entry's name and the directory's location.
      QTest::newRow(name + ", missing entry")
          << location << "ERP9" << QStringList{"no entry", "cn=ERP9, o=Acme", location};
      QTest::newRow(name + ", missing attribute")
          << location << "nocompany" << QStringList{"no attribute", "companynumber"};
      QTest::newRow(name + ", no number")
          << location << "badnumber" << QStringList{"\"twelve\"", "no whole number"};
    }
    // Here no directory server answers at the location, and the message names it.
    QTest::newRow("server down") << down << "ERP1" << QStringList{down, "cannot be reached"};
    // An empty location unsets the variable, and the message names that variable.
    QTest::newRow("not configured") << ""
                                    << "ERP1" << QStringList{"QOR_DIRECTORY"};
  }
  void directoryFailuresAreShownInTheirOwnWords() {
    QFETCH(QString, location);
    QFETCH(QString, connection);
    QFETCH(QStringList, mentions);
    const TestEnv& env = TestEnv::Get();
    TestDatabase db(Backend::kSqlite);
    // The fixture writes no LDIF file; the variable set below replaces the fixture's own.
    Fixture f(false);
    ScopedEnv directory(
        directory::kDirectoryVariable,
        location.isEmpty() ? std::nullopt : std::optional<std::string>(location.toStdString()));
    // The bind name and password are used only by the server rows.
    ScopedEnv bind_dn(directory::kBindDnVariable, env.ldap_bind_dn);
    ScopedEnv password(directory::kBindPasswordVariable, env.ldap_password);
    f.Open();
    f.FillFor(db, connection.toStdString());
    f.ClickOK();
    if (mentions.isEmpty()) {
      QVERIFY2(f.Texts().isEmpty(), qPrintable(f.Texts().join(" | ")));
      QCOMPARE(f.window->result(), int(frmLogin::kLoggedIn));
      QCOMPARE(Companies(db), (std::vector<std::vector<Variant>>{{Variant(100)}}));
      return;
    }
    QCOMPARE(f.Texts().size(), 1);
    for (const QString& m : mentions) QVERIFY2(f.Texts()[0].contains(m), qPrintable(f.Texts()[0]));
    // Directory failures are shown with no icon.
    QCOMPARE(f.prompt.shown()[0].icon, MessageIcon::kNone);
    QVERIFY(f.StillUsable());
    QVERIFY(!std::filesystem::exists(f.config));
    // A failed directory step binds no company.
    QVERIFY(Companies(db).empty());
  }

  void aCompanyNumberBeyond32BitsIsRefused() {
    TestDatabase db(Backend::kSqlite);
    Fixture f;
    f.Open();
    f.FillFor(db, "huge");
    f.ClickOK();
    QCOMPARE(f.Texts().size(), 1);
    // 4294967296 needs 33 bits; the refusal names the number, leaves the window usable and binds
    // nothing.
    QVERIFY2(f.Texts()[0].contains("4294967296"), qPrintable(f.Texts()[0]));
    QVERIFY(f.StillUsable());
    QVERIFY(Companies(db).empty());
  }
};

}  // namespace qor::console

int main(int argc, char** argv) {
  qor::testing::InitializeTestProcess();
  // The main windows that logins open serve their socket in a folder of this run's own.
  qor::testing::TempDir runtime;
  // Set before QApplication exists and before any main window starts serving its socket.
  setenv("QOR_RUNTIME_DIR", (runtime.path() / "run").c_str(), 1);
  QApplication app(argc, argv);
  // Keeps the application from quitting when a test closes its last window.
  QApplication::setQuitOnLastWindowClosed(false);
  qor::console::TestFrmLogin test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_frm_login.moc"
