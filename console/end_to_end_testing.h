// What the console's end-to-end tests share: a world of a real ERP store (made by erpsim), its
// directory entry, a local database and the folders of a console, and the program
// QORServer --headless run in it with its output gathered. The including test defines the
// programs' paths (QOR_WORKER_PROGRAM, QOR_ERPSIM_PROGRAM, QOR_CONSOLE_PROGRAM).
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/connection_string.h"
#include "console/rules/config_file.h"
#include "console/rules/login_settings.h"
#include "console/rules/worker_launch.h"
#include "console/windows/main_window_testing.h"
#include "directory/directory.h"
#include "localdb/connection.h"
#include "testing/test_env.h"

namespace qor::console {

using qor::testing::Backend;
using qor::testing::ReadFile;
using qor::testing::ScopedEnv;
using qor::testing::TempDir;
using qor::testing::TestDatabase;

inline constexpr int kWaitMs = 180000;  // generous: the machine is shared
// Runs a program to its end while the event loop goes on.
inline int RunToEnd(const QString& program, const QStringList& arguments,
                    QString* output = nullptr) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  QSignalSpy finished(&process, &QProcess::finished);
  process.start(program, arguments);
  if (finished.isEmpty()) finished.wait(kWaitMs);
  if (output != nullptr) *output = QString::fromUtf8(process.readAll());
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// An ERP store with sample data and its directory entry for "cn=ERP1, o=Acme", a local
// database, a log directory and a runtime directory of their own; the workers are the build's.
struct World {
  TempDir dir;
  std::filesystem::path log = dir.path() / "log";
  ScopedEnv runtime{"QOR_RUNTIME_DIR", (dir.path() / "run").string()};
  ScopedEnv directory{directory::kDirectoryVariable, (dir.path() / "directory.ldif").string()};
  ScopedEnv worker{kWorkerVariable, QOR_WORKER_PROGRAM};
  TestDatabase db;
  std::unique_ptr<localdb::Connection> c = db.Connect();
  LoginSettings settings;
  bool ready = false;

  explicit World(Backend backend = Backend::kSqlite) : db(backend) {
    std::filesystem::create_directory(log);
    const QString store =
        QString::fromStdString("DRIVER=SQLite3;Database=" + (dir.path() / "erp.db").string());
    QString output;
    if (RunToEnd(QOR_ERPSIM_PROGRAM, {"create", "--connect", store, "--rows", "200", "--seed", "1"},
                 &output) != 0 ||
        RunToEnd(QOR_ERPSIM_PROGRAM,
                 {"directory", "--file", QString::fromStdString(dir.path() / "directory.ldif"),
                  "--bus", "cn=ERP1, o=Acme", "--company", "100", "--connect", store},
                 &output) != 0) {
      qWarning("erpsim failed: %s", qPrintable(output));
      return;
    }
    settings = qor::testing::ConsoleLoginTo(db, log);
    ready = true;
  }
  long long Rows(const char* table) {
    return c->Query(std::string("SELECT COUNT(*) FROM ") + table)[0][0].ToInteger();
  }
  Variant Lutm(const char* table) {
    auto rows = c->Query("SELECT lutm FROM tstables WHERE tablename = ?", {table});
    return rows.empty() ? Variant() : rows[0][0];
  }
  // config.ini as a login in the window leaves it.
  void WriteConfig(const std::filesystem::path& folder, const std::string& log_directory) {
    ConnectionString cs = ConnectionString::Parse(db.connection_string());
    LoginFields fields;
    fields.dsn = cs.Get("DSN").value_or("");
    fields.database = db.name();
    fields.userName = cs.Get("UID").value_or("");
    fields.connection = "ERP1";
    fields.organization = "Acme";
    fields.logDirectory = log_directory;
    WriteConfigFile(folder / kConfigFileName, fields);
  }
  // The environment of a headless console on this world: the password of its database.
  QProcessEnvironment Environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(
        kDbPasswordVariable,
        QString::fromStdString(
            ConnectionString::Parse(db.connection_string()).Get("PWD").value_or("")));
    return environment;
  }
  std::filesystem::path Log(const char* name) const { return log / name; }
};

// QORServer --headless, in `folder` (where its config.ini is), its output gathered.
struct Headless {
  QProcess process;
  QString out;
  QString err;

  // `host`: run as on the host of that name, in a UTS namespace of its own (unshare, as root),
  // keeping the process id it is started with.
  Headless(const std::filesystem::path& folder, QStringList arguments,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
           const QString& host = {}) {
    process.setWorkingDirectory(QString::fromStdString(folder.string()));
    process.setProcessEnvironment(environment);
    QObject::connect(&process, &QProcess::readyReadStandardOutput,
                     [this] { out += QString::fromUtf8(process.readAllStandardOutput()); });
    QObject::connect(&process, &QProcess::readyReadStandardError,
                     [this] { err += QString::fromUtf8(process.readAllStandardError()); });
    if (host.isEmpty()) {
      process.start(QOR_CONSOLE_PROGRAM, QStringList{"--headless"} + arguments);
    } else {
      process.start("/usr/bin/unshare",
                    QStringList{"--uts", "/bin/sh", "-c", "hostname \"$0\" && exec \"$@\"", host,
                                QOR_CONSOLE_PROGRAM, "--headless"} +
                        arguments);
    }
  }
  ~Headless() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(10000);
    }
  }
  // Waits for the end; the exit status, or -1 when it did not end by itself.
  int Wait() {
    if (process.state() != QProcess::NotRunning) {
      QSignalSpy finished(&process, &QProcess::finished);
      finished.wait(kWaitMs);
    }
    out += QString::fromUtf8(process.readAllStandardOutput());
    err += QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }
};

// The port that a console started with --metrics 127.0.0.1:0 says on standard error that it
// serves its metrics on.
std::optional<int> MetricsPort(const QString& err) {
  const QRegularExpression served(R"(serving metrics at http://127\.0\.0\.1:(\d+)/metrics)");
  const QRegularExpressionMatch m = served.match(err);
  if (!m.hasMatch()) return std::nullopt;
  return m.captured(1).toInt();
}

}  // namespace qor::console
