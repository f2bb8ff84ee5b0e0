// Alerts on their way out of the console. The relay, between real clsMessHandler instances
// and the headless boxes: each entry goes out once, with the cause its own instance sent.
// The operator's alert command with real programs (shell scripts): one run at a time in the
// order of the alerts, the queue's bound and its count of dropped alerts, and each way a run
// can fail said in the log while the next alert still gets its run.
#include <QCoreApplication>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/rules/mess_handler.h"
#include "console/session/alert_command.h"
#include "console/session/alert_relay.h"
#include "console/session/headless_boxes.h"
#include "testing/test_env.h"

namespace qor::console {

using qor::testing::ReadFile;
using qor::testing::TempDir;
using qor::testing::WriteFile;

constexpr int kWaitMs = 120000;  // generous: the machine is shared

// An executable script in `dir`.
std::string Script(const TempDir& dir, const std::string& name, const std::string& body) {
  const std::filesystem::path path = dir.path() / name;
  WriteFile(path, "#!/bin/sh\n" + body);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path.string();
}

struct Logged {
  std::vector<std::string> lines;
  std::function<void(const std::string&)> Sink() {
    return [this](const std::string& line) { lines.push_back(line); };
  }
  int Count(const std::string& piece) const {
    int n = 0;
    for (const std::string& line : lines) n += line.find(piece) != std::string::npos;
    return n;
  }
  std::string All() const {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
  }
};

class TestAlertsOut : public QObject {
  Q_OBJECT

 private slots:
  // Instances (workers) write alerts and causes in turns; each entry leaves once, as soon as
  // its cause comes, or when its instance writes its next alert or goes, or after the wait;
  // a cause that comes after its entry left is dropped, and the relay's end sends what it holds.
  void theRelayPairsEachEntryWithItsCause() {
    TempDir dir;
    std::string log_directory = dir.path().string();
    std::ostringstream messages, alert_stream;
    HeadlessBoxes boxes(log_directory, messages, alert_stream);
    std::vector<OutgoingAlert> out;
    auto relay = std::make_unique<AlertRelay>(boxes, /*cause_wait_ms=*/100);
    relay->AddSink([&](const OutgoingAlert& alert) { out.push_back(alert); });
    std::unique_ptr<clsMessHandler> h[3];
    for (auto& handler : h) handler = std::make_unique<clsMessHandler>(boxes);
    auto alert = [&](int i, const std::string& table) {
      h[i]->WriteToAlertBox(Variant(DateTime::FromCivil(2026, 1, 2, 3, 4, 5)),
                            " Data copy of Table " + table + " failed.\r\nError is -1\r\n");
    };
    // What has gone out: "table:cause" for each entry, in order.
    auto gone = [&] {
      std::string text;
      for (const OutgoingAlert& a : out) text += a.table + ":" + a.cause + " ";
      return text;
    };
    alert(0, "tsmdm030");
    alert(1, "tsmdm100");
    QCOMPARE(gone(), std::string(""));
    h[1]->WriteAlertCause("c100");
    h[0]->WriteAlertCause("c030");
    QCOMPARE(gone(), std::string("tsmdm100:c100 tsmdm030:c030 "));
    alert(0, "tscfg200");
    alert(0, "tssoc200");  // its next alert: tscfg200 goes without a cause
    QCOMPARE(gone(), std::string("tsmdm100:c100 tsmdm030:c030 tscfg200: "));
    h[0].reset();  // it goes: tssoc200 leaves without one
    QCOMPARE(gone(), std::string("tsmdm100:c100 tsmdm030:c030 tscfg200: tssoc200: "));
    alert(1, "tsmdm030");
    QTRY_COMPARE_WITH_TIMEOUT(out.size(), std::size_t(5), kWaitMs);  // the wait is over
    QCOMPARE(out.back().cause, std::string());
    h[1]->WriteAlertCause("late");  // its entry left already
    alert(2, "tsmdm100");
    relay.reset();  // the end sends what it holds
    QCOMPARE(gone(), std::string("tsmdm100:c100 tsmdm030:c030 tscfg200: tssoc200: tsmdm030: "
                                 "tsmdm100: "));
    QCOMPARE(out.front().text, std::string(" Data copy of Table tsmdm100 failed.\nError is -1"));
    // The entries are in the box as they came, their causes as notes.
    QVERIFY(alert_stream.str().find("c100") != std::string::npos);
  }

  // While a run waits (for a gate file), the next alerts queue up to the bound and the rest are
  // dropped and counted; once the gate opens, the queued ones run one after the other, in
  // order, never two at once (a run takes a lock directory that a second one would find).
  void oneAtATimeAndABoundedQueue() {
    TempDir dir;
    const std::string folder = dir.path().string();
    AlertCommand::Options options;
    options.program = Script(dir, "gate.sh",
                             "cd '" + folder +
                                 "'\n"
                                 "mkdir running 2>/dev/null || echo overlap >> received\n"
                                 "while [ ! -e open ]; do sleep 0.05; done\n"
                                 "cat >> received\n"
                                 "rmdir running\n");
    options.queue_limit = 2;
    Logged log;
    AlertCommand command(options, log.Sink());
    for (int i = 1; i <= 5; ++i) command.Send("{\"alert\":" + std::to_string(i) + "}\n");
    QCOMPARE(command.started(), 1);
    QCOMPARE(command.dropped(), 2);
    QCOMPARE(log.Count("queue is full (2 alerts wait): an alert is dropped"), 2);
    QVERIFY(log.Count("2 so far") == 1);
    QVERIFY(command.busy());
    WriteFile(dir.path() / "open", "");
    QTRY_VERIFY_WITH_TIMEOUT(!command.busy(), kWaitMs);
    QCOMPARE(ReadFile(dir.path() / "received"), "{\"alert\":1}\n{\"alert\":2}\n{\"alert\":3}\n");
    QCOMPARE(command.started(), 3);
    QCOMPARE(command.failed(), 0);
    QVERIFY2(log.Count("alert command") == 2, log.All().c_str());
  }

  // Each way a run fails is said with the command's words; it is counted, and the next alert
  // still gets its run.
  void aFailureIsSaidAndTheNextAlertStillRuns_data() {
    QTest::addColumn<QString>("body");  // the script, or empty for a program that is missing
    QTest::addColumn<int>("timeout_ms");
    QTest::addColumn<QString>("said");
    QTest::newRow("a status other than 0")
        << "cat > /dev/null\necho 'no mail server at localhost:25' >&2\nexit 3\n"
        << 60000 << "ended with status 3; it wrote: no mail server at localhost:25";
    QTest::newRow("a run past its time limit") << "exec sleep 600\n"
                                               << 300 << "was killed at its time limit of 0.3 s";
    QTest::newRow("a crash") << "kill -SEGV $$\n" << 60000 << "crashed";
    QTest::newRow("a program that is missing") << "" << 60000 << "could not be started";
  }
  void aFailureIsSaidAndTheNextAlertStillRuns() {
    QFETCH(QString, body);
    QFETCH(int, timeout_ms);
    QFETCH(QString, said);
    TempDir dir;
    AlertCommand::Options options;
    options.program = body.isEmpty() ? (dir.path() / "missing.sh").string()
                                     : Script(dir, "command.sh", body.toStdString());
    options.timeout_ms = timeout_ms;
    Logged log;
    AlertCommand command(options, log.Sink());
    command.Send("{\"alert\":1}\n");
    command.Send("{\"alert\":2}\n");
    QTRY_VERIFY_WITH_TIMEOUT(!command.busy(), kWaitMs);
    QCOMPARE(command.started(), 2);
    QCOMPARE(command.failed(), 2);
    QCOMPARE(command.dropped(), 0);
    QVERIFY2(log.Count(said.toStdString()) == 2, log.All().c_str());
    QVERIFY2(log.Count(options.program) == 2, log.All().c_str());
  }

  // The command's environment lacks the passwords the console holds, and keeps the rest.
  void theCommandGetsNoPassword() {
    TempDir dir;
    qor::testing::ScopedEnv db("QOR_DB_PASSWORD", "db-secret");
    qor::testing::ScopedEnv erp("QOR_ERP_PASSWORD", "erp-secret");
    qor::testing::ScopedEnv kept("QOR_ALERT_TEST_KEPT", "kept");
    AlertCommand::Options options;
    options.program =
        Script(dir, "env.sh", "cat > /dev/null\nenv > '" + (dir.path() / "env").string() + "'\n");
    Logged log;
    AlertCommand command(options, log.Sink());
    command.Send("{}\n");
    QTRY_VERIFY_WITH_TIMEOUT(!command.busy(), kWaitMs);
    const std::string environment = ReadFile(dir.path() / "env");
    QVERIFY(environment.find("QOR_ALERT_TEST_KEPT=kept") != std::string::npos);
    QVERIFY2(environment.find("secret") == std::string::npos, environment.c_str());
  }

  // A console that ends while a run goes on kills it and says how many alerts still waited.
  void theEndKillsARunAndCountsTheWaiting() {
    TempDir dir;
    AlertCommand::Options options;
    options.program = Script(dir, "sleep.sh",
                             "echo $$ > '" + (dir.path() / "pid").string() + "'\nexec sleep 600\n");
    Logged log;
    long pid = 0;
    {
      AlertCommand command(options, log.Sink());
      command.Send("{}\n");
      command.Send("{}\n");
      command.Send("{}\n");
      QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(dir.path() / "pid"), kWaitMs);
      QTRY_VERIFY_WITH_TIMEOUT(!ReadFile(dir.path() / "pid").empty(), kWaitMs);
      pid = std::stol(ReadFile(dir.path() / "pid"));
    }
    QCOMPARE(log.Count("the console ends while the alert command runs: it is killed"), 1);
    QCOMPARE(log.Count("the console ends with 2 alert(s) not given to the alert command"), 1);
    // The run is gone (reaped by the kill's wait), not left behind.
    QVERIFY(!std::filesystem::exists("/proc/" + std::to_string(pid)));
  }
};

}  // namespace qor::console

int main(int argc, char** argv) {
  qor::testing::InitializeTestProcess();
  QCoreApplication app(argc, argv);
  qor::console::TestAlertsOut test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_alerts_out.moc"
