// The console end to end, with real workers copying from a real ERP store (made by erpsim)
// into a SQLite local database: the main window offscreen with "S&ynchronize Now", and the
// program QORServer --headless with its timer, its signal and its history files, and its
// refusals on standard error.
#include <signal.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <optional>
#include <regex>

#include "common/connection_string.h"
#include "console/end_to_end_testing.h"
#include "console/rules/config_file.h"
#include "console/rules/console_lock.h"
#include "console/rules/worker_launch.h"
#include "console/windows/frm_main.h"
#include "console/windows/main_window_testing.h"
#include "directory/directory.h"
#include "messaging/message_protocol.h"
#include "operations/run_history.h"
#include "testing/scripted_prompt.h"
#include "testing/test_env.h"

namespace qor::console {

// The headless console's peak memory under hostile clients: a few connections each bounded by
// their unanswered requests and unread replies, and the program itself.
constexpr long kConsoleMemoryBoundKiB = 256 * 1024;

class TestConsoleEndToEnd : public QObject {
  Q_OBJECT

 private slots:
  // The window: "S&ynchronize Now" starts a real worker; its messages come to the message
  // box; "&Refresh" shows its copy in the settings and the grid.
  void synchronizeNowInTheWindow() {
    World world;
    QVERIFY(world.ready);
    ConsoleLock lock;
    ScriptedPrompt prompt;
    std::unique_ptr<frmMain> window = qor::testing::OpenMainWindow(world.settings, prompt);
    window->OnClickShowNode("tsmdm030");
    QCOMPARE(window->findChild<QLineEdit*>("txt_last_update_time")->text(),
             QString("No Update Yet"));
    QTest::mouseClick(window->findChild<QPushButton*>("CmdLoad"), Qt::LeftButton);
    auto text = [&] { return window->boxes().MessageBox().text(); };
    QTRY_VERIFY_WITH_TIMEOUT(text().find("records deleted") != std::string::npos ||
                                 text().find("failed") != std::string::npos,
                             kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(window->boxes().InstanceCount(), 1, kWaitMs);
    const long long rows = world.Rows("tsmdm030");
    QVERIFY(rows > 0);
    QVERIFY2(text().find(")  Data copy of Table tsmdm030 started\r\n") != std::string::npos,
             text().c_str());
    QVERIFY2(text().find(" Table tsmdm030: - " + std::to_string(rows) + "records inserted - ") !=
                 std::string::npos,
             text().c_str());
    QVERIFY(window->boxes().alerts() == nullptr);
    QVERIFY(prompt.shown().empty());

    // Until "&Refresh" the console shows what it loaded.
    const Variant lutm = world.Lutm("tsmdm030");
    QVERIFY(!lutm.IsNull());
    const QString copied = QString::fromStdString(lutm.ToDateTime().FormatGeneral());
    window->findChild<QAction*>("mnuRefresh")->trigger();
    QCOMPARE(window->findChild<QLineEdit*>("txt_last_update_time")->text(), copied);
    auto* tree = window->findChild<TreeMain*>("Tree_Main");
    tree->expand(tree->Node("Master Data"));
    auto* grid = window->findChild<GridInfo*>("GridInfo");
    QCOMPARE(grid->TableNameAt(3), QString("tsmdm030"));
    // The worker made the table's row: "Auto Synchronize" on, in full, no interval.
    QStringList cells;
    for (int c = 1; c < 5; ++c) cells << grid->Cell(3, c);
    QCOMPARE(cells, (QStringList{"Yes", "Full Table", "0", copied}));
  }

  // The headless console's timer starts the due table's workers; SIGTERM ends it cleanly and
  // the message box is in its history file.
  void theTimerInTheHeadlessMode() {
    World world;
    QVERIFY(world.ready);
    world.WriteConfig(world.dir.path(), world.log.string());
    const std::string config_before = ReadFile(world.dir.path() / kConfigFileName);
    world.c->Execute(
        "INSERT INTO tstables (tablename, reqd, syme, freq, in_use) VALUES ('tsmdm100', 1, 1, 2, "
        "0)");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kTimerTickVariable, "300");
    Headless console(world.dir.path(), {}, environment);
    QTRY_VERIFY_WITH_TIMEOUT(console.out.contains("Table tsmdm100: - "), kWaitMs);
    QVERIFY2(console.err.contains("logged in"), qPrintable(console.err));
    console.process.terminate();  // SIGTERM
    QCOMPARE(console.Wait(), 0);
    QVERIFY2(console.err.contains("SIGTERM received"), qPrintable(console.err));

    const long long rows = world.Rows("tsmdm100");
    QVERIFY(rows > 0);
    QVERIFY(!world.Lutm("tsmdm100").IsNull());
    const std::string history = ReadFile(world.Log("MessageBoxLog.txt"));
    for (const std::string& piece :
         {std::string("\"==============================================\"\r\n"),
          std::string(") Timer Started\r\n"),
          std::string(")  Data copy of Table tsmdm100 started\r\n"),
          " Table tsmdm100: - " + std::to_string(rows) + "records inserted - ",
          std::string(") Timer Stopped\r\n")}) {
      QVERIFY2(history.find(piece) != std::string::npos, (piece + " not in " + history).c_str());
    }
    // Each entry went to standard output as it came, without carriage returns.
    QVERIFY(console.out.contains(") Timer Started\n"));
    QVERIFY(!console.out.contains('\r'));
    // Only the due table was copied; the login saved what it read, and no password.
    QCOMPARE(world.Rows("tsmdm030"), 0);
    QCOMPARE(ReadFile(world.dir.path() / kConfigFileName), config_before);
  }

  // A timer tick on either database: every job it starts leaves its row in the run history,
  // with the counts that its table log has, and a second worker that finds its table busy says
  // so in both.
  void theTimersJobsAreInTheHistory_data() {
    QTest::addColumn<int>("backend");
    QTest::newRow("SQLite") << int(Backend::kSqlite);
    QTest::newRow("PostgreSQL") << int(Backend::kPostgres);
  }
  void theTimersJobsAreInTheHistory() {
    QFETCH(int, backend);
    World world(static_cast<Backend>(backend));
    QVERIFY(world.ready);
    world.WriteConfig(world.dir.path(), world.log.string());
    const std::vector<std::string> tables = {"tsmdm030", "tsmdm100", "tscfg200"};
    for (const std::string& table : tables) {
      world.c->Execute(
          "INSERT INTO tstables (tablename, reqd, syme, freq, in_use) VALUES (?, 1, 1, 1, 0)",
          {table});
    }
    QProcessEnvironment environment = world.Environment();
    environment.insert(kTimerTickVariable, "300");
    Headless console(world.dir.path(), {}, environment);
    for (const std::string& table : tables) {
      QTRY_VERIFY_WITH_TIMEOUT(
          console.out.contains(QString::fromStdString(" Table " + table + ": - ")), kWaitMs);
    }
    console.process.terminate();
    QCOMPARE(console.Wait(), 0);
    for (const std::string& table : tables) {
      std::vector<operations::JobRun> runs = operations::RecentRuns(*world.c, table, 1000);
      std::reverse(runs.begin(), runs.end());  // oldest first, as the log
      std::vector<long long> copied, logged;
      int busy = 0;
      for (const operations::JobRun& run : runs) {
        if (run.outcome == operations::RunOutcome::kCopied) copied.push_back(run.inserted);
        if (run.outcome == operations::RunOutcome::kBusy) ++busy;
        QVERIFY2(run.outcome == operations::RunOutcome::kCopied ||
                     run.outcome == operations::RunOutcome::kBusy,
                 run.failure.c_str());
      }
      const std::string log = ReadFile(world.Log((table + ".log").c_str()));
      const std::regex count("\"Table : " + table + " - ([0-9]+) records Inserted\"");
      for (auto m = std::sregex_iterator(log.begin(), log.end(), count);
           m != std::sregex_iterator(); ++m) {
        logged.push_back(std::stoll((*m)[1]));
      }
      QVERIFY2(!copied.empty(), table.c_str());
      QCOMPARE(copied, logged);
      std::size_t held = 0;
      for (std::size_t at = log.find("Data Copy In Progress"); at != std::string::npos;
           at = log.find("Data Copy In Progress", at + 1)) {
        ++held;
      }
      QCOMPARE(std::size_t(busy), held);
      QCOMPARE(runs.back().rows_after, std::optional<long long>(world.Rows(table.c_str())));
    }
  }

  // Two headless consoles of two hosts (UTS namespaces with host names of their own) on one
  // PostgreSQL database: one leads the timer, the other stands by, names the leader and starts
  // no worker; the leader killed, the other leads within the lock's release and one retry, and
  // no interval gets a worker from each.
  void oneConsoleOfTwoHostsRunsTheTimer() {
    if (RunToEnd("/usr/bin/unshare", {"--uts", "true"}) != 0) {
      QSKIP("unshare --uts cannot give a process a host name of its own here (it needs root)");
    }
    World world(Backend::kPostgres);
    QVERIFY(world.ready);
    world.c->Execute(
        "INSERT INTO tstables (tablename, reqd, syme, freq, in_use) VALUES ('tsmdm100', 1, 1, 4, "
        "0)");
    auto console_of = [&](const char* host, QStringList arguments = {}) {
      const std::filesystem::path folder = world.dir.path() / host;
      std::filesystem::create_directories(folder / "run");
      world.WriteConfig(folder, world.log.string());
      QProcessEnvironment environment = world.Environment();
      environment.insert(kTimerTickVariable, "300");
      environment.insert("QOR_LEAD_RETRY_MS", "500");
      environment.insert("QOR_RUNTIME_DIR", QString::fromStdString((folder / "run").string()));
      return std::make_unique<Headless>(folder, arguments, environment, host);
    };
    auto runs_of = [&](const std::string& host, int* busy = nullptr) {
      int count = 0;
      for (const auto& run : operations::RecentRuns(*world.c, "tsmdm100", 1000)) {
        if (run.host != host) continue;
        ++count;
        if (busy && run.outcome == operations::RunOutcome::kBusy) ++*busy;
      }
      return count;
    };
    const QString leads = "This console leads the timer";
    auto a = console_of("host-a");
    QTRY_VERIFY_WITH_TIMEOUT(a->out.contains(leads), kWaitMs);
    auto b = console_of("host-b", {"--metrics", "127.0.0.1:0"});
    const QString leader =
        QString("the timer runs on QORServer %1@host-a").arg(a->process.processId());
    QTRY_VERIFY2_WITH_TIMEOUT(b->out.contains(leader), qPrintable(b->out + b->err), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(runs_of("host-a") >= 3, kWaitMs);
    QCOMPARE(runs_of("host-b"), 0);
    QVERIFY(!b->out.contains(leads));
    // Its metrics say it stands by, then that it leads.
    QTRY_VERIFY_WITH_TIMEOUT(MetricsPort(b->err).has_value(), kWaitMs);
    const QString metrics = QString("http://127.0.0.1:%1/metrics").arg(*MetricsPort(b->err));
    auto scrape = [&] {
      QString text;
      RunToEnd("curl", {"-s", metrics}, &text);
      return text;
    };
    QVERIFY2(scrape().contains("\nqor_timer_leader 0\n"), qPrintable(scrape()));

    QElapsedTimer since_kill;
    a->process.kill();
    since_kill.start();
    QTRY_VERIFY2_WITH_TIMEOUT(b->out.contains(leads), qPrintable(b->out + b->err), kWaitMs);
    std::printf("the console of host-b leads %lld ms after the leader was killed (retry 500 ms)\n",
                static_cast<long long>(since_kill.elapsed()));
    QTRY_VERIFY_WITH_TIMEOUT(runs_of("host-b") >= 2, kWaitMs);
    QVERIFY2(scrape().contains("\nqor_timer_leader 1\n"), qPrintable(scrape()));
    b->process.terminate();
    QCOMPARE(b->Wait(), 0);
    // Each interval's worker found the table free: no host's worker met the other's.
    int busy = 0;
    runs_of("host-a", &busy);
    runs_of("host-b", &busy);
    QCOMPARE(busy, 0);
  }

  // A signal waits for the workers that hold an instance, at most --stop-timeout seconds.
  void aSignalWaitsForConnectedWorkers() {
    World world;
    QVERIFY(world.ready);
    world.WriteConfig(world.dir.path(), world.log.string());
    for (bool release : {true, false}) {
      Headless console(world.dir.path(), {"--stop-timeout", release ? "600" : "1"});
      QTRY_VERIFY_WITH_TIMEOUT(console.err.contains("the timer runs"), kWaitMs);
      // A worker's connection, with a call answered: its instance exists.
      QLocalSocket worker;
      worker.connectToServer(
          QString::fromStdString(protocol::SocketPath(protocol::kMessHandlerClass).string()));
      QTRY_COMPARE(worker.state(), QLocalSocket::ConnectedState);
      worker.write(QByteArray::fromStdString(protocol::Frame(protocol::EncodeRequest(
          {"writeToMessageBox", {Variant(DateTime::Now()), Variant("still copying")}}))));
      QTRY_VERIFY_WITH_TIMEOUT(worker.bytesAvailable() > 0, kWaitMs);

      ::kill(static_cast<pid_t>(console.process.processId()), SIGTERM);
      QTRY_VERIFY_WITH_TIMEOUT(console.err.contains("waiting up to"), kWaitMs);
      QVERIFY2(console.err.contains("for 1 worker(s)"), qPrintable(console.err));
      if (release) {
        QCOMPARE(console.process.state(), QProcess::Running);
        worker.disconnectFromServer();
        QCOMPARE(console.Wait(), 0);
      } else {
        QCOMPARE(console.Wait(), 3);
        QVERIFY2(console.err.contains("still hold an instance"), qPrintable(console.err));
      }
      QVERIFY(ReadFile(world.Log("MessageBoxLog.txt")).find(") still copying\r\n") !=
              std::string::npos);
      std::filesystem::remove(world.Log("MessageBoxLog.txt"));
    }
  }

  // Clients that no worker is: bytes that are not UTF-8, random frames, one that never reads
  // its replies, one that keeps the socket busy. The console lives through all of them, its
  // memory stays bounded, and a real worker copying meanwhile gets every report through.
  void hostileClientsLeaveTheConsoleServing() {
    World world;
    QVERIFY(world.ready);
    world.WriteConfig(world.dir.path(), world.log.string());
    Headless console(world.dir.path(), {});
    QTRY_VERIFY_WITH_TIMEOUT(console.err.contains("the timer runs"), kWaitMs);
    QString said;

    const QByteArray latin1 =
        "{\"call\": \"writeToMessageBox\", \"args\": [{\"type\": \"datetime\", \"value\": "
        "\"2026-03-14 09:05:07\"}, {\"type\": \"text\", \"value\": \"caf\xe9\"}]}";
    QCOMPARE(RunToEnd(QOR_MESS_CLIENT, {"--hex=ff", "--hex=" + QString(latin1.toHex())}, &said), 0);
    QTRY_VERIFY_WITH_TIMEOUT(console.out.contains(") caf\\xe9\n"), kWaitMs);

    QCOMPARE(RunToEnd(QOR_HOSTILE_CLIENT, {"random", "7", "3000"}, &said), 0);
    QVERIFY2(said.contains("replies over"), qPrintable(said));

    QCOMPARE(RunToEnd(QOR_HOSTILE_CLIENT, {"unread"}, &said), 0);
    QTRY_VERIFY_WITH_TIMEOUT(console.err.contains("left more than 4 MB of their replies unread"),
                             kWaitMs);
    QCOMPARE(console.err.count("was disconnected"), 1);
    QCOMPARE(console.process.state(), QProcess::Running);
    // Without the bound the replies that nobody reads pile up to gigabytes.
    const std::string status =
        ReadFile("/proc/" + std::to_string(console.process.processId()) + "/status");
    const std::size_t hwm = status.find("VmHWM:");
    QVERIFY(hwm != std::string::npos);
    const long peak_kib = std::atol(status.c_str() + hwm + 6);
    qInfo("the console's peak memory after a client that never reads: %ld KiB", peak_kib);
    QVERIFY2(peak_kib < kConsoleMemoryBoundKiB, qPrintable(QString::number(peak_kib)));

    QProcess busy;
    busy.start(QOR_HOSTILE_CLIENT, {"drain", "3600"});
    QVERIFY(busy.waitForStarted());
    WorkerLaunch launch = BuildWorkerLaunch(world.settings, "tsmdm030", QOR_WORKER_PROGRAM);
    QProcess worker;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : launch.environment) {
      environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    }
    worker.setProcessEnvironment(environment);
    QSignalSpy finished(&worker, &QProcess::finished);
    worker.start(QString::fromStdString(launch.program), {QString::fromStdString(launch.argument)});
    QVERIFY(finished.wait(kWaitMs));
    const QString worker_said = QString::fromUtf8(worker.readAllStandardError());
    QCOMPARE(worker.exitCode(), 0);
    QVERIFY2(!worker_said.contains("did not take"), qPrintable(worker_said));
    QTRY_VERIFY_WITH_TIMEOUT(console.out.contains(" Table tsmdm030: - "), kWaitMs);
    QVERIFY2(console.out.contains(") Data copy of Table tsmdm030 started\n") ||
                 console.out.contains(")  Data copy of Table tsmdm030 started\n"),
             qPrintable(console.out.right(2000)));
    // The socket was kept busy all along.
    QCOMPARE(busy.state(), QProcess::Running);
    busy.kill();
    busy.waitForFinished();

    console.process.terminate();
    QCOMPARE(console.Wait(), 0);
  }

  // A config.ini that cannot give the headless login every field is named with its line and
  // record, instead of blaming the first empty field.
  void aBrokenConfigFileIsNamed_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("says");
    QTest::newRow("empty") << QByteArray() << "is empty: it holds none of its six records";
    QTest::newRow("no DSN record")
        << QByteArray(
               "\"USERNAME\\@\"\r\n\"LOGFILE\\@/l\"\r\n\"ORGANIZATION\\@Acme\"\r\n"
               "\"CONNECTION\\@ERP1\"\r\n\"DATABASE\\@\"\r\n")
        << "has no DSN record";
    QTest::newRow("a garbled line")
        << QByteArray("\"USERNAME\\@\"\r\n\"LOGFILE\"\r\n") << "line 2 of";
  }
  void aBrokenConfigFileIsNamed() {
    QFETCH(QByteArray, text);
    QFETCH(QString, says);
    TempDir dir;
    ScopedEnv runtime{"QOR_RUNTIME_DIR", (dir.path() / "run").string()};
    qor::testing::WriteFile(dir.path() / kConfigFileName, text.toStdString());
    Headless console(dir.path(), {});
    QCOMPARE(console.Wait(), 1);
    QVERIFY2(console.err.contains(says), qPrintable(console.err));
    QVERIFY2(console.err.contains(QString::fromStdString((dir.path() / kConfigFileName).string())),
             qPrintable(console.err));
    QVERIFY2(!console.err.contains("DSN should be specified"), qPrintable(console.err));
  }

  // A wrong argument is named as such, whether a display is there or not.
  void anUnknownArgumentIsNamedBeforeTheDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");
    QTest::newRow("a word") << QStringList{"bogus"} << "unknown argument \"bogus\"";
    QTest::newRow("an option") << QStringList{"--bogus"} << "unknown argument \"--bogus\"";
    QTest::newRow("after a toolkit option")
        << QStringList{"-style", "fusion", "--bogus"} << "unknown argument \"--bogus\"";
  }
  void anUnknownArgumentIsNamedBeforeTheDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
      environment.remove(variable);
    }
    program.setProcessEnvironment(environment);
    program.start(QOR_CONSOLE_PROGRAM, arguments);
    QVERIFY(program.waitForFinished(kWaitMs));
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitCode(), 2);
    QVERIFY2(err.contains(says), qPrintable(err));
    QVERIFY2(!err.contains("no display"), qPrintable(err));
  }

  // What keeps the headless console from starting is said on standard error.
  void theHeadlessConsoleRefusesToStart_data() {
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    QTest::newRow("no config.ini") << "none" << QStringList{} << 1 << "no config.ini at";
    QTest::newRow("a data source that does not exist")
        << "dsn" << QStringList{} << 1
        << "Error while connecting to the Database.\nQORServer: Check the DSN";
    QTest::newRow("a missing log directory: nobody to answer")
        << "log" << QStringList{} << 1 << "answered No";
    QTest::newRow("an unknown argument")
        << "" << QStringList{"--window"} << 2 << "unknown argument \"--window\"";
    QTest::newRow("a timeout that is no number")
        << "" << QStringList{"--stop-timeout", "soon"} << 2 << "whole number of seconds";
    QTest::newRow("a bad tick") << "tick" << QStringList{} << 2 << "QOR_TIMER_TICK_MS";
  }
  void theHeadlessConsoleRefusesToStart() {
    QFETCH(QString, problem);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, says);
    TempDir dir;
    ScopedEnv runtime{"QOR_RUNTIME_DIR", (dir.path() / "run").string()};
    ScopedEnv directory{directory::kDirectoryVariable, (dir.path() / "directory.ldif").string()};
    qor::testing::WriteFile(dir.path() / "directory.ldif",
                            "dn: cn=ERP1, o=Acme\ncompanynumber: 100\n");
    TestDatabase db(Backend::kSqlite);
    LoginFields fields;
    ConnectionString cs = ConnectionString::Parse(db.connection_string());
    fields.dsn = problem == "dsn" ? "qor_no_such_source" : cs.Get("DSN").value_or("");
    fields.database = db.name();
    fields.connection = "ERP1";
    fields.organization = "Acme";
    fields.logDirectory = (dir.path() / (problem == "log" ? "missing" : "")).string();
    if (problem != "none") WriteConfigFile(dir.path() / kConfigFileName, fields);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (problem == "tick") environment.insert(kTimerTickVariable, "often");
    Headless console(dir.path(), arguments, environment);
    QCOMPARE(console.Wait(), status);
    QVERIFY2(console.err.contains(says), qPrintable(console.err));
    QVERIFY(console.out.isEmpty());
  }
};

}  // namespace qor::console

int main(int argc, char** argv) {
  qor::testing::InitializeTestProcess();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  qor::console::TestConsoleEndToEnd test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_console_end_to_end.moc"
