// What the console tells beyond its boxes, end to end with real workers: a failing job's alert
// given to the operator's alert command as JSON (and a command that hangs killed at its bound),
// the same alert in the system journal read back with journalctl, the metrics scraped by a
// real Prometheus server whose query API gives back the run history's counts, promtool's check
// of a scrape, the window's metrics, and the options on the command line.
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUrlQuery>
#include <QtTest>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "console/end_to_end_testing.h"
#include "console/rules/console_lock.h"
#include "console/rules/console_metrics.h"
#include "console/session/console_signals.h"
#include "console/session/headless.h"
#include "console/windows/frm_main.h"
#include "operations/run_history.h"
#include "testing/scripted_prompt.h"

namespace qor::console {

// The folder of the journal's files when a journal of the test's own runs
// (console/with_private_journal.sh); unset, the journal's test is skipped.
constexpr const char* kTestJournalVariable = "QOR_TEST_JOURNAL";

// A body fetched with GET, or nothing when the request failed.
std::optional<QByteArray> HttpGet(const QUrl& url) {
  QNetworkAccessManager manager;
  std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
  QSignalSpy finished(reply.get(), &QNetworkReply::finished);
  if (!reply->isFinished()) finished.wait(30000);
  if (!reply->isFinished() || reply->error() != QNetworkReply::NoError) return std::nullopt;
  return reply->readAll();
}

// A port of the loopback that is free now.
quint16 FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// The port of the metrics as the headless console says it on standard error.
// The run history's jobs by table and outcome label, and rows and ended runs by table.
struct HistoryCounts {
  std::map<std::pair<std::string, std::string>, double> jobs;
  std::map<std::string, double> inserted;
  std::map<std::string, double> ended;
  std::map<std::string, double> last_success;
  bool operator==(const HistoryCounts&) const = default;
};

HistoryCounts CountHistory(localdb::Connection& c) {
  HistoryCounts counts;
  for (const CatalogueTable& table : TableCatalogue()) {
    for (operations::RunOutcome outcome : operations::kAllOutcomes) {
      counts.jobs[{std::string(table.name), OutcomeLabel(outcome)}] = 0;
    }
    counts.inserted[std::string(table.name)] = 0;
    counts.ended[std::string(table.name)] = 0;
  }
  std::map<std::string, DateTime> last_copied;
  for (const operations::JobRun& run : operations::RunsStartedSince(c, std::nullopt)) {
    counts.jobs[{run.table, OutcomeLabel(run.outcome)}] += 1;
    counts.inserted[run.table] += static_cast<double>(run.inserted);
    if (run.ended) counts.ended[run.table] += 1;
    if (run.outcome == operations::RunOutcome::kCopied && run.ended &&
        (!last_copied.count(run.table) || *run.ended > last_copied[run.table])) {
      last_copied[run.table] = *run.ended;
    }
  }
  for (const auto& [table, ended] : last_copied) counts.last_success[table] = UnixSeconds(ended);
  return counts;
}

// A Prometheus server of the test's own on the loopback, scraping one target every second,
// with a scratch configuration and data folder.
struct Prometheus {
  TempDir dir;
  quint16 port = FreePort();
  QProcess process;
  QString output;

  explicit Prometheus(int target_port) {
    qor::testing::WriteFile(dir.path() / "prometheus.yml",
                            "global:\n"
                            "  scrape_interval: 1s\n"
                            "  evaluation_interval: 1s\n"
                            "scrape_configs:\n"
                            "  - job_name: qorserver\n"
                            "    static_configs:\n"
                            "      - targets: ['127.0.0.1:" +
                                std::to_string(target_port) + "']\n");
    process.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process, &QProcess::readyRead,
                     [this] { output += QString::fromUtf8(process.readAll()); });
    process.start("prometheus",
                  {"--config.file=" + QString::fromStdString((dir.path() / "prometheus.yml")),
                   "--storage.tsdb.path=" + QString::fromStdString(dir.path() / "data"),
                   "--web.listen-address=127.0.0.1:" + QString::number(port), "--log.level=warn"});
  }
  ~Prometheus() {
    if (process.state() != QProcess::NotRunning) {
      process.terminate();
      if (!process.waitForFinished(30000)) process.kill();
      process.waitForFinished(10000);
    }
  }
  QUrl Url(const QString& path) const {
    return QUrl("http://127.0.0.1:" + QString::number(port) + path);
  }
  bool Ready() { return HttpGet(Url("/-/ready")).has_value(); }
  // An instant query's samples: each one's labels (without __name__ and the target's) and value.
  std::optional<std::map<std::map<QString, QString>, double>> Query(const QString& query) {
    QUrl url = Url("/api/v1/query");
    QUrlQuery parameters;
    parameters.addQueryItem("query", query);
    url.setQuery(parameters);
    std::optional<QByteArray> body = HttpGet(url);
    if (!body) return std::nullopt;
    const QJsonObject answer = QJsonDocument::fromJson(*body).object();
    if (answer.value("status").toString() != "success") return std::nullopt;
    std::map<std::map<QString, QString>, double> samples;
    for (const QJsonValue& result : answer.value("data").toObject().value("result").toArray()) {
      std::map<QString, QString> labels;
      const QJsonObject metric = result.toObject().value("metric").toObject();
      for (auto it = metric.begin(); it != metric.end(); ++it) {
        if (it.key() != "__name__" && it.key() != "job" && it.key() != "instance") {
          labels[it.key()] = it.value().toString();
        }
      }
      samples[labels] = result.toObject().value("value").toArray().at(1).toString().toDouble();
    }
    return samples;
  }
};

// What Prometheus holds of the console's counters, in the history's shape.
std::optional<HistoryCounts> ScrapedCounts(Prometheus& prometheus) {
  auto jobs = prometheus.Query("qor_jobs_total");
  auto inserted = prometheus.Query("qor_rows_inserted_total");
  auto ended = prometheus.Query("qor_job_duration_seconds_count");
  auto last = prometheus.Query("qor_last_success_timestamp_seconds");
  if (!jobs || !inserted || !ended || !last || jobs->empty()) return std::nullopt;
  HistoryCounts counts;
  for (const auto& [labels, value] : *jobs) {
    counts.jobs[{labels.at("table").toStdString(), labels.at("outcome").toStdString()}] = value;
  }
  for (const auto& [labels, value] : *inserted)
    counts.inserted[labels.at("table").toStdString()] = value;
  for (const auto& [labels, value] : *ended) counts.ended[labels.at("table").toStdString()] = value;
  for (const auto& [labels, value] : *last) {
    counts.last_success[labels.at("table").toStdString()] = value;
  }
  return counts;
}

std::string Describe(const HistoryCounts& counts) {
  std::string text;
  for (const auto& [key, value] : counts.jobs) {
    if (value != 0) text += key.first + "/" + key.second + "=" + std::to_string(value) + " ";
  }
  for (const auto& [table, value] : counts.inserted) {
    if (value != 0) text += table + " inserted=" + std::to_string(value) + " ";
  }
  return text;
}

// The lines of the files in `folder` whose names start with `prefix`, in the order of the names.
QStringList FileLines(const std::filesystem::path& folder, const std::string& prefix) {
  std::set<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().starts_with(prefix)) files.insert(entry.path());
  }
  QStringList lines;
  for (const auto& file : files) {
    for (const QString& line : QString::fromStdString(ReadFile(file)).split('\n')) {
      if (!line.isEmpty()) lines << line;
    }
  }
  return lines;
}

class TestConsoleSignals : public QObject {
  Q_OBJECT

 private:
  // A world whose `table` is copied at every tick and whose ERP store is gone: each of its jobs
  // fails at once, with an alert and its cause.
  static void MakeEveryJobFail(World& world, const char* table) {
    world.WriteConfig(world.dir.path(), world.log.string());
    world.c->Execute(
        "INSERT INTO tstables (tablename, reqd, syme, freq, in_use) VALUES (?, 1, 1, 1, 0)",
        {std::string(table)});
    std::filesystem::remove(world.dir.path() / "erp.db");
  }

 private slots:
  // Each alert reaches the command as one line of JSON with its table and cause; the command
  // never sees a password. A command that hangs is killed at its bound, said on standard
  // error, and the next alert gets its own run.
  void alertsGoToTheCommand_data() {
    QTest::addColumn<bool>("hangs");
    QTest::newRow("a command that answers") << false;
    QTest::newRow("a command that hangs") << true;
  }
  void alertsGoToTheCommand() {
    QFETCH(bool, hangs);
    World world;
    QVERIFY(world.ready);
    MakeEveryJobFail(world, "tsmdm030");
    const std::filesystem::path received = world.dir.path() / "received";
    std::filesystem::create_directory(received);
    const std::filesystem::path command = world.dir.path() / "alert command.sh";
    qor::testing::WriteFile(command,
                            "#!/bin/sh\n"
                            "cat > '" +
                                received.string() +
                                "/alert.'$$\n"
                                "env > '" +
                                received.string() + "/env.'$$\n" +
                                (hangs ? "exec sleep 600\n" : "exit 0\n"));
    std::filesystem::permissions(command, std::filesystem::perms::owner_all);
    QProcessEnvironment environment = world.Environment();
    environment.insert(kTimerTickVariable, "300");
    environment.insert("QOR_ALERT_COMMAND", QString::fromStdString(command.string()));
    environment.insert("QOR_ALERT_TIMEOUT", "1");
    environment.insert("QOR_ERP_PASSWORD", "erp-secret-never-passed-on");
    Headless console(world.dir.path(), {}, environment);
    QTRY_VERIFY_WITH_TIMEOUT(FileLines(received, "alert.").size() >= 2, kWaitMs);
    if (hangs) {
      QTRY_VERIFY_WITH_TIMEOUT(console.err.contains("was killed at its time limit of 1 s"),
                               kWaitMs);
    }
    console.process.terminate();
    QCOMPARE(console.Wait(), 0);

    const QStringList alerts = FileLines(received, "alert.");
    for (const QString& line : alerts) {
      const QJsonObject alert = QJsonDocument::fromJson(line.toUtf8()).object();
      QVERIFY2(!alert.isEmpty(), qPrintable(line));
      QCOMPARE(alert.value("table").toString(), QString("tsmdm030"));
      QVERIFY2(alert.value("text").toString().startsWith(" Data copy of Table tsmdm030 failed.\n"),
               qPrintable(line));
      // The worker's cause, "SOURCE: DESCRIPTION", which its table log has as a record of two
      // quoted fields.
      const QString cause = alert.value("cause").toString();
      const qsizetype colon = cause.indexOf(": ");
      QVERIFY2(colon > 0, qPrintable(line));
      const QString record = "\"" + cause.left(colon) + "\",\"" + cause.mid(colon + 2, 40);
      const QString table_log = QString::fromStdString(ReadFile(world.Log("tsmdm030.log")));
      QVERIFY2(table_log.contains(record),
               qPrintable(cause + "\nnot in the table log:\n" + table_log));
      QVERIFY(!alert.value("host").toString().isEmpty());
      QVERIFY2(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$)")
                   .match(alert.value("time").toString())
                   .hasMatch(),
               qPrintable(line));
    }
    for (const QString& line : FileLines(received, "env.")) {
      QVERIFY2(!line.startsWith("QOR_DB_PASSWORD=") && !line.startsWith("QOR_ERP_PASSWORD=") &&
                   !line.contains("erp-secret"),
               qPrintable(line));
    }
    QCOMPARE(console.err.contains("was killed at its time limit"), hangs);
    for (const char* failure : {"ended with status", "could not be started", "crashed"}) {
      QVERIFY2(!console.err.contains(failure), qPrintable(console.err));
    }
  }

  // With a journal running (the test's own, in a private mount namespace), each alert is an
  // entry that journalctl finds by its table and priority; where the journal's socket is
  // missing, syslog takes it with the table in its text.
  void theJournalShowsTheAlerts_data() {
    QTest::addColumn<bool>("journal");
    QTest::newRow("the journal") << true;
    QTest::newRow("syslog where no journal takes it") << false;
  }
  void theJournalShowsTheAlerts() {
    QFETCH(bool, journal);
    if (qgetenv(kTestJournalVariable).isEmpty()) {
      QSKIP("needs a journal of its own: console_journal_test runs it beside one");
    }
    const std::filesystem::path native = "/run/systemd/journal/socket";
    const std::filesystem::path away = "/run/systemd/journal/socket.away";
    // The socket comes back however the case ends.
    struct Restore {
      std::filesystem::path from, to;
      ~Restore() {
        std::error_code ec;
        if (!from.empty()) std::filesystem::rename(from, to, ec);
      }
    } restore;
    if (!journal) {
      std::filesystem::rename(native, away);
      restore.from = away;
      restore.to = native;
    }
    World world;
    QVERIFY(world.ready);
    MakeEveryJobFail(world, "tsmdm030");
    QProcessEnvironment environment = world.Environment();
    environment.insert(kTimerTickVariable, "300");
    Headless console(world.dir.path(), {}, environment);
    QTRY_VERIFY_WITH_TIMEOUT(console.err.contains("Data copy of Table tsmdm030 failed."), kWaitMs);
    const QString pid = QString::number(console.process.processId());
    QStringList arguments{
        "--no-pager", "-o", "json", "-p", "warning", "SYSLOG_IDENTIFIER=QORServer", "_PID=" + pid};
    if (journal) arguments << "QOR_TABLE=tsmdm030";
    QJsonObject entry;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          QString output;
          if (RunToEnd("journalctl", arguments, &output) != 0) return false;
          for (const QString& line : output.split('\n')) {
            const QJsonObject e = QJsonDocument::fromJson(line.toUtf8()).object();
            if (e.value("MESSAGE").toString().contains("Data copy of Table tsmdm030 failed.")) {
              entry = e;
              return true;
            }
          }
          return false;
        }(),
        kWaitMs);
    console.process.terminate();
    QCOMPARE(console.Wait(), 0);
    QCOMPARE(entry.value("PRIORITY").toString(), QString("3"));
    QCOMPARE(entry.value("_TRANSPORT").toString(), QString(journal ? "journal" : "syslog"));
    const QString message = entry.value("MESSAGE").toString();
    QVERIFY2(message.contains("Error is ") && message.contains(" Cause: "), qPrintable(message));
    if (journal) {
      QCOMPARE(entry.value("QOR_TABLE").toString(), QString("tsmdm030"));
      QVERIFY(!entry.value("QOR_CAUSE").toString().isEmpty());
    } else {
      QVERIFY2(message.startsWith("table tsmdm030: "), qPrintable(message));
    }
  }

  // A real Prometheus server scrapes the headless console while its timer copies two tables;
  // once the jobs stop (their worker removed), its query API gives back the counts that the
  // run history holds, and promtool passes a scrape.
  void prometheusScrapesTheMetrics() {
    for (const char* tool : {"prometheus", "promtool"}) {
      if (QStandardPaths::findExecutable(tool).isEmpty()) {
        QSKIP(qPrintable(QString(tool) +
                         " is not installed: scripts/install-deps.sh installs Debian's "
                         "prometheus package, which this test needs"));
      }
    }
    World world;
    QVERIFY(world.ready);
    world.WriteConfig(world.dir.path(), world.log.string());
    for (const char* table : {"tsmdm030", "tsmdm100"}) {
      world.c->Execute(
          "INSERT INTO tstables (tablename, reqd, syme, freq, in_use) VALUES (?, 1, 1, 1, 0)",
          {std::string(table)});
    }
    // The console starts the worker through a link that the test removes to stop the jobs.
    const std::filesystem::path worker = world.dir.path() / "QORDbSync";
    std::filesystem::create_symlink(QOR_WORKER_PROGRAM, worker);
    QProcessEnvironment environment = world.Environment();
    environment.insert(kTimerTickVariable, "300");
    environment.insert(kWorkerVariable, QString::fromStdString(worker.string()));
    Headless console(world.dir.path(), {"--metrics", "127.0.0.1:0"}, environment);
    QTRY_VERIFY_WITH_TIMEOUT(MetricsPort(console.err).has_value(), kWaitMs);
    const int port = *MetricsPort(console.err);
    Prometheus prometheus(port);
    QTRY_VERIFY_WITH_TIMEOUT(prometheus.Ready(), kWaitMs);

    // Two copies of each table, scraped while the timer runs.
    auto copied = [&](const char* table) {
      int n = 0;
      for (const auto& run : operations::RecentRuns(*world.c, table, 100)) {
        n += run.outcome == operations::RunOutcome::kCopied;
      }
      return n;
    };
    QTRY_VERIFY_WITH_TIMEOUT(copied("tsmdm030") >= 2 && copied("tsmdm100") >= 2, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          auto running = prometheus.Query("qor_timer_running == 1 and qor_timer_leader == 1");
          return running && running->size() == 1;
        }(),
        kWaitMs);
    std::filesystem::remove(worker);

    // Once the last jobs ended, what Prometheus scraped is what the history holds.
    HistoryCounts history, scraped;
    QTRY_VERIFY2_WITH_TIMEOUT(
        [&] {
          history = CountHistory(*world.c);
          std::optional<HistoryCounts> got = ScrapedCounts(prometheus);
          if (!got) return false;
          scraped = *got;
          return scraped == history;
        }(),
        qPrintable(QString::fromStdString("history: " + Describe(history) +
                                          "\nscraped: " + Describe(scraped)) +
                   "\nprometheus: " + prometheus.output),
        kWaitMs);
    QVERIFY(history.jobs.at({"tsmdm030", "copied"}) >= 2);
    QVERIFY(history.inserted.at("tsmdm100") > 0);
    // The launches that found no worker are alerts, counted.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          auto alerts = prometheus.Query("qor_alerts_total > 0");
          return alerts && alerts->size() == 1;
        }(),
        kWaitMs);

    // A scrape as it comes passes promtool's check of the format and its conventions.
    std::optional<QByteArray> scrape =
        HttpGet(QUrl("http://127.0.0.1:" + QString::number(port) + "/metrics"));
    QVERIFY(scrape.has_value());
    QProcess promtool;
    promtool.setProcessChannelMode(QProcess::MergedChannels);
    promtool.start("promtool", {"check", "metrics"});
    promtool.write(*scrape);
    promtool.closeWriteChannel();
    QVERIFY(promtool.waitForFinished(kWaitMs));
    const QString said = QString::fromUtf8(promtool.readAll());
    QVERIFY2(promtool.exitStatus() == QProcess::NormalExit && promtool.exitCode() == 0,
             qPrintable(said));

    console.process.terminate();
    QCOMPARE(console.Wait(), 0);
  }

  // The window serves the same metrics: its timer's state, and a copy of "S&ynchronize Now".
  void theWindowServesMetrics() {
    World world;
    QVERIFY(world.ready);
    ConsoleLock lock;
    ScriptedPrompt prompt;
    std::unique_ptr<frmMain> window = qor::testing::OpenMainWindow(world.settings, prompt);
    SignalsOptions options;
    options.metrics = MetricsAddress{"127.0.0.1", 0};
    ConsoleSignals console_signals(window->session(), window->boxes(), options);
    console_signals.Start();
    QVERIFY(console_signals.metrics_port().has_value());
    const QUrl url("http://127.0.0.1:" + QString::number(*console_signals.metrics_port()) +
                   "/metrics");
    auto scrape = [&] { return QString::fromUtf8(HttpGet(url).value_or("")); };
    const struct {
      const char* step;
      const char* expected;
    } steps[] = {
        {"", "\nqor_timer_running 0\n"},
        {"", "\nqor_timer_leader 1\n"},
        {"start the timer", "\nqor_timer_running 1\n"},
        {"synchronize now", "qor_jobs_total{table=\"tsmdm030\",outcome=\"copied\"} 1\n"},
        {"stop the timer", "\nqor_timer_running 0\n"},
    };
    for (const auto& s : steps) {
      const std::string step = s.step;
      if (step == "start the timer") window->session().StartTimer();
      if (step == "stop the timer") window->session().StopTimer();
      if (step == "synchronize now") {
        window->session().LaunchWorker(*CatalogueIndex("tsmdm030"));
      }
      QTRY_VERIFY2_WITH_TIMEOUT(scrape().contains(s.expected), qPrintable(scrape()), kWaitMs);
    }
    // Paths other than the metrics are not served.
    QVERIFY(
        !HttpGet(QUrl("http://127.0.0.1:" + QString::number(*console_signals.metrics_port()) + "/"))
             .has_value());
  }

  // A port that another program holds: the headless console says so and does not start
  // (exit status 1, as for a failed login).
  void aTakenPortStopsTheStart() {
    World world;
    QVERIFY(world.ready);
    world.WriteConfig(world.dir.path(), world.log.string());
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    const QString address = "127.0.0.1:" + QString::number(holder.serverPort());
    Headless console(world.dir.path(), {"--metrics", address}, world.Environment());
    QCOMPARE(console.Wait(), kHeadlessCannotStart);
    QVERIFY2(console.err.contains("the metrics cannot be served at " + address),
             qPrintable(console.err));
  }

  // --help names the options and variables; a wrong --metrics is refused before anything
  // else happens, with exit status 2.
  void theOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("says");
    QTest::newRow("help") << QStringList{"--help"} << 0
                          << QStringList{"--metrics HOST:PORT", "--metrics-any",
                                         "QOR_ALERT_COMMAND", "QOR_ALERT_TIMEOUT",
                                         "system journal"};
    QTest::newRow("not on loopback")
        << QStringList{"--headless", "--metrics", "192.0.2.1:9464"} << 2
        << QStringList{"\"192.0.2.1:9464\" is not a loopback address", "--metrics-any"};
    QTest::newRow("not on loopback, the window") << QStringList{"--metrics", "0.0.0.0:9464"} << 2
                                                 << QStringList{"is not a loopback address"};
    QTest::newRow("no port") << QStringList{"--headless", "--metrics", "127.0.0.1"} << 2
                             << QStringList{"is not HOST:PORT"};
    QTest::newRow("a host name") << QStringList{"--headless", "--metrics", "metrics:1",
                                                "--metrics-any"}
                                 << 2 << QStringList{"must be an IP address"};
    QTest::newRow("no address") << QStringList{"--headless", "--metrics"} << 2
                                << QStringList{"--metrics needs an address"};
    QTest::newRow("any alone") << QStringList{"--headless", "--metrics-any"} << 2
                               << QStringList{"--metrics-any goes with --metrics"};
    QTest::newRow("with --status") << QStringList{"--status", "--metrics", "127.0.0.1:1"} << 2
                                   << QStringList{"not with --status"};
  }
  void theOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QStringList, says);
    TempDir dir;  // no config.ini: a refusal comes before the login
    QProcess program;
    program.setWorkingDirectory(QString::fromStdString(dir.path().string()));
    program.start(QOR_CONSOLE_PROGRAM, arguments);
    QVERIFY(program.waitForFinished(kWaitMs));
    const QString out = QString::fromUtf8(program.readAllStandardOutput()) +
                        QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitCode(), status);
    for (const QString& piece : says) QVERIFY2(out.contains(piece), qPrintable(out));
  }
};

}  // namespace qor::console

int main(int argc, char** argv) {
  qor::testing::InitializeTestProcess();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  qor::console::TestConsoleSignals test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_console_signals.moc"
