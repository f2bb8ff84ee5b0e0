// The console serving clsMessHandler, offscreen, against real processes: the worker QORDbSync
// started as the console starts it, a raw client (mess_client) for requests that no worker
// sends, and the console program itself for the one-console rule.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFontInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTextBlock>
#include <QToolTip>
#include <QtTest>
#include <cstring>
#include <memory>
#include <set>

#include "common/connection_string.h"
#include "common/error.h"
#include "common/text.h"
#include "common/twips.h"
#include "common/unique_fd.h"
#include "console/rules/console_lock.h"
#include "console/rules/main_layout.h"
#include "console/session/start_worker.h"
#include "console/windows/box_field.h"
#include "console/windows/frm_alert.h"
#include "console/windows/frm_main.h"
#include "console/windows/main_window_testing.h"
#include "messaging/message_protocol.h"
#include "testing/fake_console.h"
#include "testing/scripted_prompt.h"
#include "testing/start_program.h"
#include "testing/test_env.h"

namespace qor::console {

using qor::testing::ReadFile;
using qor::testing::ScopedClock;
using qor::testing::ScopedEnv;
using qor::testing::TempDir;
using qor::testing::TestDatabase;
using qor::testing::WriteFile;

constexpr int kWaitMs = 120000;  // generous: the machine is shared

// A running console: the one-console lock, the main window serving the socket, in a runtime
// directory and with a log directory of its own, logged in to a database of its own.
struct Console {
  TempDir dir;
  ScopedEnv runtime{"QOR_RUNTIME_DIR", (dir.path() / "run").string()};
  TestDatabase db{qor::testing::Backend::kSqlite};
  LoginSettings settings;
  ScriptedPrompt prompt;
  std::optional<ConsoleLock> lock;
  std::unique_ptr<frmMain> window;

  Console() {
    std::filesystem::create_directory(dir.path() / "log");
    settings = qor::testing::ConsoleLoginTo(db, dir.path() / "log");
    lock.emplace();
    window = qor::testing::OpenMainWindow(settings, prompt);
  }
  ~Console() {
    window.reset();
    lock.reset();
  }
  // The settings of a login to `dsn` with the bus component "cn=ERP1, o=Acme", as the
  // console's workers get them.
  LoginSettings LoginTo(const std::string& dsn, const std::string& database = "",
                        const std::string& user = "", const std::string& password = "") const {
    LoginFields fields;
    fields.dsn = dsn;
    fields.database = database;
    fields.userName = user;
    fields.password = password;
    fields.connection = "ERP1";
    fields.organization = "Acme";
    fields.logDirectory = settings.logDirectory;
    return LoginSettings::FromFields(fields);
  }
  ConsoleBoxes& boxes() { return window->boxes(); }
  int Count() { return boxes().InstanceCount(); }
  std::string MessageText() { return boxes().MessageBox().text(); }
  std::filesystem::path Log(const char* name) const { return dir.path() / "log" / name; }
};

struct ClientRun {
  int exit_code = -1;
  QStringList replies;
  QString error;
};

// Runs a program to its end while the event loop goes on serving the console.
ClientRun Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  QSignalSpy finished(&process, &QProcess::finished);
  process.start(program, arguments);
  if (finished.isEmpty()) finished.wait(kWaitMs);
  ClientRun run;
  run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.replies = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  run.error = QString::fromUtf8(process.readAllStandardError());
  return run;
}

// mess_client sending `payloads` (request JSON, or anything else).
ClientRun Client(const QStringList& payloads) { return Run(QOR_MESS_CLIENT, payloads); }

QString Request(const std::string& member, std::vector<Variant> args = {}) {
  return QString::fromStdString(protocol::EncodeRequest({member, std::move(args)}));
}

protocol::Reply Reply(const QString& payload) {
  return protocol::DecodeReply(payload.toStdString());
}

const DateTime kWorkerTime = DateTime::FromCivil(2026, 3, 14, 9, 5, 7);
const DateTime kConsoleTime = DateTime::FromCivil(2026, 3, 15, 18, 0, 0);

std::string Quoted(const std::string& text) { return "\"" + text + "\"\r\n"; }

// The box texts of a history file's records, in order.
std::vector<std::string> HistoryTexts(const std::filesystem::path& file) {
  std::vector<std::string> texts;
  if (!std::filesystem::exists(file)) return texts;
  const std::string separator = Quoted(std::string(kHistorySeparator));
  std::string all = ReadFile(file);
  std::size_t at = 0;
  while ((at = all.find(separator, at)) != std::string::npos) {
    std::size_t date_end = all.find("\"\r\n", at + separator.size() + 1);
    std::size_t text_begin = date_end + 4;
    std::size_t next = all.find(separator, text_begin);
    std::size_t text_end = (next == std::string::npos ? all.size() : next) - 3;
    texts.push_back(all.substr(text_begin, text_end - text_begin));
    at = text_begin;
  }
  return texts;
}

bool Alive(qint64 pid) {
  // A process that ended but was not yet reaped counts as gone.
  std::string stat;
  try {
    stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  } catch (...) {
    return false;
  }
  std::size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

class TestMessHandlerServer : public QObject {
  Q_OBJECT

 private slots:
  void theMainWindowHoldsItsOwnInstance() {
    Console console;
    QCOMPARE(console.Count(), 1);
    auto* refcount = console.window->findChild<QLineEdit*>("txtRefCount");
    QVERIFY(refcount != nullptr);
    QCOMPARE(refcount->text(), QString("1"));
    QVERIFY(refcount->isHidden());
    QVERIFY(!refcount->isEnabled());
    auto* box = console.window->findChild<QPlainTextEdit*>("txtMessageBox");
    QVERIFY(box != nullptr);
    QVERIFY(box->isReadOnly());
    // Where the layout rule puts it in a window of the design's size.
    const QSize client = console.window->centralWidget()->size();
    const TwipsRect place =
        resizepictureattributes(client.width() * 15, client.height() * 15, false).message_box;
    QCOMPARE(box->size(), QSize(Twips(place.width), Twips(place.height)));
    QCOMPARE(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(console.window->findChild<QLabel*>("lblMessageBox")->text(), QString("Message Box"));
    QCOMPARE(console.window->findChild<QLabel*>("lblLogDir")->text().toStdString(),
             "Log Directory: " + console.settings.logDirectory);
  }

  void membersAreServedOverTheSocket() {
    Console console;
    ScopedClock clock(kConsoleTime);
    const std::vector<Variant> entry = {Variant(kWorkerTime), Variant("from a client")};
    ClientRun run = Client({Request("writeToMessageBox", entry), Request("READMESSAGEBOX"),
                            Request("WriteToAlertBox", entry), Request("readAlertBox"),
                            Request("writeMessBoxToLog"), Request("cleanMessageBox"),
                            Request("readMessageBox")});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.replies.size(), 7);
    for (const QString& r : run.replies) QVERIFY2(Reply(r).ok, qPrintable(r));
    const std::string line = "(03/14/26 09:05:07) from a client\r\n";
    QCOMPARE(Reply(run.replies[1]).result, Variant(line));
    QCOMPARE(Reply(run.replies[3]).result, Variant(line));
    QCOMPARE(Reply(run.replies[6]).result, Variant(""));
    QCOMPARE(ReadFile(console.Log("MessageBoxLog.txt")),
             Quoted(std::string(kHistorySeparator)) + Quoted("03/15/26 18:00:00") + Quoted(line));
    // The alert showed its window; the client's instance went with its connection.
    QVERIFY(console.boxes().alerts() != nullptr);
    QVERIFY(console.boxes().alerts()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(console.Count(), 1, kWaitMs);
  }

  // Each bad request gets an error reply and changes nothing; the connection stays usable,
  // but after a frame too large to follow it ends.
  void badRequestsAreAnsweredWithAnErrorAndChangeNothing() {
    Console console;
    console.window->MessageHandler().writeToMessageBox(Variant(kWorkerTime), "before");
    const std::string before = console.MessageText();
    struct Case {
      QString payload;
      long number;
    };
    const Case cases[] = {
        {Request("writeToStatusBar", {Variant(kWorkerTime), Variant("x")}), kUnknownMember},
        {"this is no JSON", kInvalidProcedureCall},
        {"{\"args\": []}", kInvalidProcedureCall},
        {"{\"call\": \"writeToMessageBox\", \"args\": {\"not\": \"a list\"}}",
         kInvalidProcedureCall},
        {"{\"call\": \"writeToMessageBox\", \"args\": [{\"type\": \"datetime\", \"value\": "
         "\"yesterday\"}, {\"type\": \"text\", \"value\": \"x\"}]}",
         kInvalidProcedureCall},
        {Request("writeToMessageBox", {Variant("only one")}), kInvalidProcedureCall},
        {Request("writeToMessageBox", {Variant(kWorkerTime), Variant()}), kInvalidUseOfNull},
    };
    QStringList payloads;
    for (const Case& c : cases) payloads << c.payload;
    payloads << Request("readMessageBox");
    ClientRun run = Client(payloads);
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.replies.size(), int(std::size(cases)) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      protocol::Reply reply = Reply(run.replies[int(i)]);
      QVERIFY2(!reply.ok, qPrintable(cases[i].payload));
      QCOMPARE(reply.error_number, cases[i].number);
      QVERIFY(!reply.error_description.empty());
    }
    QCOMPARE(Reply(run.replies.last()).result, Variant(before));

    // A frame that announces more than the limit: an error, then the connection ends.
    ClientRun oversized =
        Client({QString("--announce=%1").arg(protocol::kMaxFrame + 1), Request("readMessageBox")});
    QCOMPARE(oversized.exit_code, 4);
    QCOMPARE(oversized.replies.size(), 1);
    QVERIFY(!Reply(oversized.replies[0]).ok);
    QVERIFY(Reply(oversized.replies[0]).error_description.find("larger than the limit") !=
            std::string::npos);
    QCOMPARE(console.MessageText(), before);
    QVERIFY(console.boxes().alerts() == nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(console.Count(), 1, kWaitMs);
  }

  void aFullBoxGoesToItsHistoryFile_data() {
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("truncation");
    QTest::addColumn<int>("held");
    for (int held : {3200, 3201}) {
      QByteArray n = QByteArray::number(held);
      QTest::newRow("message box, " + n) << "writeToMessageBox"
                                         << "readMessageBox"
                                         << "MessageBoxLog.txt"
                                         << "Message Box History Written to Log File: " << held;
      QTest::newRow("alert box, " + n) << "WriteToAlertBox"
                                       << "readAlertBox"
                                       << "AlertBoxLog.txt"
                                       << "Alert Box History Written to Log File: " << held;
    }
  }
  void aFullBoxGoesToItsHistoryFile() {
    QFETCH(QString, write);
    QFETCH(QString, read);
    QFETCH(QString, file);
    QFETCH(QString, truncation);
    QFETCH(int, held);
    Console console;
    ScopedClock clock(kConsoleTime);
    // Fill the box over the socket with entries of the caller's time, `held` characters in all.
    const std::string prefix = "(03/14/26 09:05:07) ";
    QStringList fill;
    std::string expected;
    for (std::size_t left = std::size_t(held); left > 0;) {
      std::size_t length = std::min<std::size_t>(left, 122);
      std::string message(length - prefix.size() - 2, 'x');
      fill << Request(write.toStdString(), {Variant(kWorkerTime), Variant(message)});
      expected += prefix + message + "\r\n";
      left -= length;
    }
    QCOMPARE(Utf8Length(expected), std::size_t(held));
    fill << Request(write.toStdString(), {Variant(kWorkerTime), Variant("one more")})
         << Request(read.toStdString());
    ClientRun run = Client(fill);
    QCOMPARE(run.exit_code, 0);
    const std::string text = *Reply(run.replies.last()).result.AsText();
    const std::string entry = prefix + "one more\r\n";
    const auto history = console.Log(file.toStdString().c_str());
    if (held == 3200) {
      QCOMPARE(text, expected + entry);
      QVERIFY(!std::filesystem::exists(history));
    } else {
      QCOMPARE(text, "(03/15/26 18:00:00) " + truncation.toStdString() +
                         console.settings.logDirectory + "/" + file.toStdString() + "\r\n" + entry);
      QCOMPARE(ReadFile(history), Quoted(std::string(kHistorySeparator)) +
                                      Quoted("03/15/26 18:00:00") + Quoted(expected));
    }
  }

  // Twenty workers started as the console starts them report at once: every entry is one
  // whole line, none is lost (the alerts overflow into their history file on the way), and
  // every instance goes with its worker.
  void twentyWorkersReportAtOnce() {
    Console console;
    LoginSettings settings = console.LoginTo("qor_no_such_dsn");
    std::set<QString> tables;
    for (int i = 1; i <= 20; ++i) {
      QString table = QString("t%1").arg(i, 2, 10, QChar('0'));
      tables.insert(table);
      StartWorker(BuildWorkerLaunch(settings, table.toStdString(), QOR_WORKER_PROGRAM));
    }
    // Each worker writes its failure to the message box, then to the alert box, and goes.
    QTRY_COMPARE_WITH_TIMEOUT(
        QString::fromStdString(console.MessageText()).count(QStringLiteral("\r\n")), 20, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(console.Count(), 1, kWaitMs);
    QCOMPARE(console.window->server().connections(), 0);

    const QRegularExpression message_line(R"(^\([^()]+\)  Data copy of Table (t\d\d) failed\.$)");
    std::set<QString> reported;
    for (const QString& line :
         QString::fromStdString(console.MessageText()).split("\r\n", Qt::SkipEmptyParts)) {
      QRegularExpressionMatch m = message_line.match(line);
      QVERIFY2(m.hasMatch(), qPrintable(line));
      reported.insert(m.captured(1));
    }
    QCOMPARE(reported, tables);

    // The alerts: what the box holds now and what went to its history, without the lines that
    // name the history file.
    std::string alerts;
    for (const std::string& t : HistoryTexts(console.Log("AlertBoxLog.txt"))) alerts += t;
    alerts += console.boxes().AlertBox().text();
    QStringList lines = QString::fromStdString(alerts).split("\r\n", Qt::SkipEmptyParts);
    lines.removeIf([](const QString& l) { return l.contains("Alert Box History Written"); });
    QCOMPARE(lines.size(), 60);
    std::set<QString> alerted;
    for (int i = 0; i < lines.size(); i += 3) {
      QRegularExpressionMatch m = message_line.match(lines[i]);
      QVERIFY2(m.hasMatch(), qPrintable(lines[i]));
      alerted.insert(m.captured(1));
      QVERIFY2(lines[i + 1].startsWith("Error is "), qPrintable(lines[i + 1]));
      QCOMPARE(lines[i + 2], QString(54, '-'));
    }
    QCOMPARE(alerted, tables);
  }

  // A worker killed while it holds its instance releases it: the console can close again.
  void killedWorkersReleaseTheirInstances() {
    Console console;
    // A database server that takes connections and never answers holds the workers.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    WriteFile(console.dir.path() / "odbc.ini",
              "[qor_silent]\nDriver=PostgreSQL\nServername=127.0.0.1\nPort=" +
                  std::to_string(silent.serverPort()) + "\nDatabase=none\n");
    ScopedEnv user_dsns("ODBCINI", (console.dir.path() / "odbc.ini").string());
    LoginSettings settings = console.LoginTo("qor_silent", "", "nobody");
    std::vector<qint64> workers;
    for (const char* table : {"tsmdm030", "tscfg200", "tscfg220"}) {
      workers.push_back(StartWorker(BuildWorkerLaunch(settings, table, QOR_WORKER_PROGRAM)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(console.Count(), 4, kWaitMs);
    for (qint64 pid : workers) {
      QVERIFY(Alive(pid));
      QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(console.Count(), 1, kWaitMs);
    QCOMPARE(console.window->server().connections(), 0);
    QCOMPARE(console.MessageText(), std::string());
  }

  // The console hands the password to the worker in its environment: the worker connects
  // with it (its copy starts), though its command line never held it.
  void theWorkerGetsThePasswordThroughItsEnvironment() {
    Console console;
    qor::testing::PostgresTestRole role("w{o;r}}ker");
    TestDatabase db(qor::testing::Backend::kPostgres);
    role.GrantTables(db);
    LoginSettings settings =
        console.LoginTo(qor::testing::kPostgresDsn, db.name(), role.name(), role.password());
    WorkerLaunch launch = BuildWorkerLaunch(settings, "tsmdm030", QOR_WORKER_PROGRAM);
    QVERIFY(launch.argument.find(role.password()) == std::string::npos);
    {
      // Not from the console's own environment: only from what the launch adds.
      ScopedEnv none(kDbPasswordVariable, std::nullopt);
      StartWorker(launch);
    }
    QTRY_VERIFY_WITH_TIMEOUT(console.MessageText().find("failed.") != std::string::npos ||
                                 console.MessageText().find("records deleted") != std::string::npos,
                             kWaitMs);
    QVERIFY2(
        console.MessageText().find(" Data copy of Table tsmdm030 started") != std::string::npos,
        console.MessageText().c_str());
    QTRY_COMPARE_WITH_TIMEOUT(console.Count(), 1, kWaitMs);
    QVERIFY(console.MessageText().find(role.password()) == std::string::npos);
  }

  // The socket is its owner's alone: its folder is private, and so is the socket itself.
  void anotherUserCannotCreateAnInstance() {
    Console console;
    const auto run = console.dir.path() / "run";
    const auto socket = run / std::string(protocol::kMessHandlerClass);
    struct stat st {};
    QCOMPARE(::stat(run.c_str(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
    QCOMPARE(::stat(socket.c_str(), &st), 0);
    QVERIFY(S_ISSOCK(st.st_mode));
    QCOMPARE(int(st.st_mode & 077), 0);
    if (::geteuid() != 0) QSKIP("another user's process needs root to start");
    auto as_nobody = [](const QStringList& payloads) {
      return Run("setpriv", QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                        QOR_MESS_CLIENT} +
                                payloads);
    };
    // The folder keeps the other user out...
    ClientRun refused = as_nobody({Request("readMessageBox")});
    QCOMPARE(refused.exit_code, 3);
    QVERIFY2(refused.error.contains("Permission denied"), qPrintable(refused.error));
    // ...and so does the socket when the folder is opened up.
    QCOMPARE(::chmod(run.c_str(), 0755), 0);
    refused = as_nobody({Request("readMessageBox")});
    QCOMPARE(refused.exit_code, 3);
    QVERIFY2(refused.error.contains("Permission denied"), qPrintable(refused.error));
    QCOMPARE(console.Count(), 1);
    // The owner still gets in.
    QCOMPARE(Client({Request("readMessageBox")}).exit_code, 0);
  }

  // A second console refuses to start instead of taking the socket.
  void aSecondConsoleRefusesToStart() {
    Console console;
    try {
      ConsoleLock second;
      QFAIL("a second lock was granted");
    } catch (const Error& e) {
      QVERIFY2(QString::fromStdString(e.description()).contains("already running"),
               e.description().c_str());
    }
    ClientRun program = Run(QOR_CONSOLE_PROGRAM, {});
    QCOMPARE(program.exit_code, 1);
    QVERIFY2(program.error.contains("already running"), qPrintable(program.error));
    QVERIFY2(program.error.contains(QString::fromStdString(
                 protocol::SocketPath(protocol::kMessHandlerClass).string())),
             qPrintable(program.error));
    // The first console still serves.
    QCOMPARE(Client({Request("readMessageBox")}).exit_code, 0);
    QTRY_COMPARE_WITH_TIMEOUT(console.Count(), 1, kWaitMs);
  }

  // What a console that was killed leaves, a socket file that nobody answers on, is no
  // console: the next one starts and serves in its place. A process that answers on the
  // socket without the lock is one.
  void onlyALiveConsoleKeepsAnotherFromStarting() {
    TempDir dir;
    {
      qor::testing::FakeConsole live(dir.path() / "run");
      try {
        ConsoleLock lock;
        QFAIL("a console started beside a live one");
      } catch (const Error& e) {
        QVERIFY2(QString::fromStdString(e.description()).contains("already running"),
                 e.description().c_str());
      }
    }
    ScopedEnv runtime("QOR_RUNTIME_DIR", (dir.path() / "run").string());
    const auto socket = protocol::SocketPath(protocol::kMessHandlerClass);
    {
      // Bound and closed without removing its file, as a killed process leaves it.
      UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
      QCOMPARE(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    QVERIFY(std::filesystem::exists(socket));
    TestDatabase db(qor::testing::Backend::kSqlite);
    LoginSettings settings = qor::testing::ConsoleLoginTo(db, dir.path());
    ScriptedPrompt prompt;
    ConsoleLock lock;
    std::unique_ptr<frmMain> window = qor::testing::OpenMainWindow(settings, prompt);
    QCOMPARE(Client({Request("readMessageBox")}).exit_code, 0);
    QTRY_COMPARE_WITH_TIMEOUT(window->boxes().InstanceCount(), 1, kWaitMs);
  }

  void theAlertsWindow() {
    Console console;
    ScopedClock clock(kConsoleTime);
    console.window->MessageHandler().WriteToAlertBox(Variant(kWorkerTime), "first");
    frmAlert* alerts = console.boxes().alerts();
    QVERIFY(alerts != nullptr);
    QVERIFY(alerts->isVisible());
    QCOMPARE(alerts->windowTitle(), QString("Alerts"));
    QCOMPARE(alerts->size(), QSize(Twips(9930), Twips(3090)));
    auto* field = alerts->findChild<QPlainTextEdit*>("txtAlertBox");
    QVERIFY(field != nullptr);
    QCOMPARE(field->geometry(), QRect(Twips(150), Twips(150), Twips(9615), Twips(2790)));
    QCOMPARE(field->font().family(), QString("Arial"));
    // What the machine draws it with: Arial, or a family made to its metrics.
    const QString drawn = QFontInfo(field->font()).family();
    QVERIFY2(drawn == "Arial" || drawn == "Liberation Sans" || drawn == "Arimo", qPrintable(drawn));
    QCOMPARE(field->font().pointSize(), 9);
    QVERIFY(field->font().bold());
    QCOMPARE(field->palette().color(QPalette::Text), QColor(255, 0, 0));
    QVERIFY(field->isReadOnly());
    QCOMPARE(field->toPlainText(), QString("(03/14/26 09:05:07) first\n"));

    // Closing writes the box to its history and discards it; the next alert starts anew.
    QPointer<frmAlert> closed(alerts);
    alerts->close();
    QVERIFY(console.boxes().alerts() == nullptr);
    QCOMPARE(console.Count(), 1);
    QCOMPARE(ReadFile(console.Log("AlertBoxLog.txt")), Quoted(std::string(kHistorySeparator)) +
                                                           Quoted("03/15/26 18:00:00") +
                                                           Quoted("(03/14/26 09:05:07) first\r\n"));
    console.window->MessageHandler().WriteToAlertBox(Variant(kWorkerTime), "second");
    QVERIFY(console.boxes().alerts() != nullptr);
    QVERIFY(console.boxes().alerts() != closed.data());
    QCOMPARE(console.boxes().AlertBox().text(), std::string("(03/14/26 09:05:07) second\r\n"));
    QTRY_VERIFY(closed.isNull());

    // "&Alerts" shows the window without adding to it.
    console.boxes().alerts()->hide();
    console.window->findChild<QAction*>("mnuAlerts")->trigger();
    QVERIFY(console.boxes().alerts()->isVisible());
    QCOMPARE(console.boxes().AlertBox().text(), std::string("(03/14/26 09:05:07) second\r\n"));
  }

  // A worker's cause behind its alert: the entry's lines show it as their tool tip, and the
  // box's text stays the design's.
  void anAlertsCauseIsItsToolTip() {
    Console console;
    console.window->MessageHandler().WriteToAlertBox(Variant(kWorkerTime), "before");
    const std::string alert =
        " Data copy of Table tsmdm030 failed.\r\nError is -1 DataCopy "
        "Failed, see logfile 'x' for Detail Error Message\r\n" +
        std::string(54, '-');
    const std::string cause = "Connection.Open: [IM002] Data source name not found";
    ClientRun run = Client({Request("WriteToAlertBox", {Variant(kWorkerTime), Variant(alert)}),
                            Request("WriteAlertCause", {Variant(cause)})});
    QCOMPARE(run.exit_code, 0);
    for (const QString& r : run.replies) QVERIFY2(Reply(r).ok, qPrintable(r));
    QCOMPARE(console.boxes().AlertBox().text(),
             "(03/14/26 09:05:07) before\r\n(03/14/26 09:05:07) " + alert + "\r\n");
    auto* field = console.boxes().alerts()->findChild<BoxField*>("txtAlertBox");
    QVERIFY(field != nullptr);
    auto tool_tip = [&](int line) {
      const QTextBlock block = field->document()->findBlockByNumber(line);
      const QPoint at = field->cursorRect(QTextCursor(block)).center() + QPoint(4, 0);
      QHelpEvent help(QEvent::ToolTip, at, field->viewport()->mapToGlobal(at));
      QApplication::sendEvent(field->viewport(), &help);
      return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tool_tip(0), QString());
    for (int line : {1, 2, 3}) QCOMPARE(tool_tip(line), QString::fromStdString(cause));
  }

  // Bytes that are not UTF-8 (one stray byte, a text in Latin-1) cannot end the console: a
  // frame that is no JSON gets its error, and a text in another encoding is shown with each
  // foreign byte as \xNN, as a worker sends it.
  void bytesThatAreNotUtf8AreReadByOneRule() {
    Console console;
    const std::string latin1 =
        "{\"call\": \"writeToMessageBox\", \"args\": [{\"type\": \"datetime\", \"value\": "
        "\"2026-03-14 09:05:07\"}, {\"type\": \"text\", \"value\": \"caf\xe9\"}]}";
    ClientRun run =
        Client({"--hex=ff", "--hex=" + QString(QByteArray::fromStdString(latin1).toHex()),
                Request("readMessageBox")});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.replies.size(), 3);
    QVERIFY(!Reply(run.replies[0]).ok);
    QCOMPARE(Reply(run.replies[0]).error_number, long(kInvalidProcedureCall));
    QVERIFY2(Reply(run.replies[1]).ok, qPrintable(run.replies[1]));
    QCOMPARE(console.MessageText(), std::string("(03/14/26 09:05:07) caf\\xe9\r\n"));
    QCOMPARE(Reply(run.replies[2]).result, Variant(console.MessageText()));
  }

  // A worker whose log directory's name is not UTF-8 (file names are bytes) reports its
  // failure all the same, the name escaped, and exits as a failed copy.
  void aLogDirectoryThatIsNotUtf8ReachesTheAlertBox() {
    Console console;
    const std::filesystem::path log = console.dir.path() / "logs-\xff";
    std::filesystem::create_directory(log);
    LoginSettings settings = console.LoginTo("qor_no_such_dsn");
    settings.logDirectory = log.string();
    WorkerLaunch launch = BuildWorkerLaunch(settings, "tsmdm030", QOR_WORKER_PROGRAM);
    // Started as bytes: the name cannot pass through a QString.
    const pid_t worker = qor::testing::StartProgram(launch.program, {launch.argument}, {});
    int status = -1;
    bool ended = false;
    auto end = [&] { return ended = ended || ::waitpid(worker, &status, WNOHANG) == worker; };
    QTRY_VERIFY_WITH_TIMEOUT(end(), kWaitMs);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 1);
    QTRY_VERIFY_WITH_TIMEOUT(console.boxes().alerts() != nullptr, kWaitMs);
    const std::string alert = console.boxes().AlertBox().text();
    QVERIFY2(alert.find("logs-\\xff/tsmdm030.log") != std::string::npos, alert.c_str());
    // The worker's cause is behind its alert: the driver's own words.
    const TextBox::Note* cause = console.boxes().AlertBox().NoteAt(1);
    QVERIFY(cause != nullptr);
    QVERIFY2(cause->text.find("Data source name not found") != std::string::npos,
             cause->text.c_str());
    QVERIFY(std::filesystem::exists(log / "tsmdm030.log"));
  }

  // Two clients at once, one with a thousand requests waiting: the other is answered within
  // the first turns, not after the thousand.
  void aFloodingClientDoesNotHoldUpTheOthers() {
    Console console;
    auto connect_raw = [] {
      const std::string path = protocol::SocketPath(protocol::kMessHandlerClass).string();
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
      if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return UniqueFd();
      }
      return fd;
    };
    UniqueFd flood = connect_raw();
    UniqueFd probe = connect_raw();
    QVERIFY(flood.valid() && probe.valid());
    std::string frames;
    for (int i = 0; i < 1000; ++i) {
      char text[32];
      std::snprintf(text, sizeof text, "flood %04d;", i);
      frames += protocol::Frame(protocol::EncodeRequest(
          {"writeToMessageBox", {Variant(kWorkerTime), Variant(std::string(text))}}));
    }
    // Both are waiting before the console looks at either (the socket's buffer takes them).
    QCOMPARE(::send(flood.get(), frames.data(), frames.size(), MSG_NOSIGNAL),
             ssize_t(frames.size()));
    const std::string ask = protocol::Frame(protocol::EncodeRequest(
        {"writeToMessageBox", {Variant(kWorkerTime), Variant(std::string("probe;"))}}));
    QCOMPARE(::send(probe.get(), ask.data(), ask.size(), MSG_NOSIGNAL), ssize_t(ask.size()));
    auto all_text = [&] {
      std::string text;
      for (const std::string& t : HistoryTexts(console.Log("MessageBoxLog.txt"))) text += t;
      return text + console.MessageText();
    };
    QTRY_VERIFY_WITH_TIMEOUT(all_text().find("flood 0999;") != std::string::npos, kWaitMs);
    const std::string text = all_text();
    const std::size_t probed = text.find("probe;");
    QVERIFY(probed != std::string::npos);
    QVERIFY2(probed < text.find("flood 0100;"), "the probe waited for the flood");
  }

  void closingTheMainWindowSavesBothBoxes() {
    Console console;
    ScopedClock clock(kConsoleTime);
    console.window->MessageHandler().writeToMessageBox(Variant(kWorkerTime), "m");
    console.window->MessageHandler().WriteToAlertBox(Variant(kWorkerTime), "a");
    console.prompt.QueueAnswer(Answer::kYes);
    console.window->close();
    QCOMPARE(console.prompt.texts(), std::vector<std::string>{kExitQuestion});
    QCOMPARE(HistoryTexts(console.Log("MessageBoxLog.txt")),
             std::vector<std::string>{"(03/14/26 09:05:07) m\r\n"});
    QCOMPARE(HistoryTexts(console.Log("AlertBoxLog.txt")),
             std::vector<std::string>{"(03/14/26 09:05:07) a\r\n"});
    QVERIFY(console.boxes().alerts() == nullptr);
  }
};

}  // namespace qor::console

int main(int argc, char** argv) {
  qor::testing::InitializeTestProcess();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  qor::console::TestMessHandlerServer test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_mess_handler_server.moc"
