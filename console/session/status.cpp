/*
 * Builds the `--status` report. It opens the configured database, loads the table settings and
 * operations, and on Postgres also names the console that leads the timer. It then asks this
 * user's running console for progress, and prints columns or a JSON array. A database failure ends
 * with status 1; a console that does not answer does not.
 */
#include "console/session/status.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>

#include "common/connection_string.h"
#include "common/error.h"
#include "common/text.h"
#include "console/rules/config_file.h"
#include "console/rules/login_settings.h"
#include "console/rules/status_report.h"
#include "console/rules/timer_lead.h"
#include "console/session/configured_database.h"
#include "messaging/message_client.h"

namespace qor::console {
namespace {

constexpr const char* kProgramName = "QORServer";
// How long a console may take to say what it copies: the report does not wait for a busy one.
constexpr std::chrono::milliseconds kConsoleWait{3000};

// Empty optionals become JSON null, so the key stays present.
QJsonValue Json(const std::optional<DateTime>& value) {
  return value ? QJsonValue(QString::fromStdString(value->ToIso())) : QJsonValue();
}

QJsonValue Json(const std::optional<long long>& value) {
  // QJsonValue holds numbers as double.
  return value ? QJsonValue(static_cast<double>(*value)) : QJsonValue();
}

// Every key is always written; last_run, running and claim are null when absent.
QJsonObject RowJson(const StatusRow& row) {
  QJsonObject object;
  object["table"] = QString::fromStdString(row.table);
  object["auto"] = row.automatic;
  object["method"] = QString::fromStdString(row.method);
  object["interval"] = row.interval;
  object["last_copy"] = Json(row.last_copy);
  if (const auto& run = row.operations.last_run) {
    QJsonObject last;
    last["outcome"] = QString::fromStdString(std::string(operations::OutcomeName(run->outcome)));
    last["method"] = QString::fromStdString(run->method);
    // started is not optional; it is wrapped only to reuse the ISO conversion.
    last["started"] = Json(std::optional<DateTime>(run->started));
    last["ended"] = Json(run->ended);
    last["seconds"] = Json(run->seconds() ? std::optional<long long>(*run->seconds())
                                          : std::optional<long long>());
    last["inserted"] = static_cast<double>(run->inserted);
    last["updated"] = static_cast<double>(run->updated);
    last["deleted"] = static_cast<double>(run->deleted);
    last["rows_after"] = Json(run->rows_after);
    last["failure"] = QString::fromStdString(run->failure);
    object["last_run"] = last;
  } else {
    object["last_run"] = QJsonValue();
  }
  if (const auto& progress = row.operations.progress) {
    QJsonObject running;
    running["rows"] = static_cast<double>(progress->rows);
    running["elapsed_seconds"] = progress->elapsed_seconds;
    // Zero when no time has elapsed, avoiding a division by zero; for example, 1200 rows over 4 s
    // gives 300.
    running["rows_per_second"] =
        progress->elapsed_seconds > 0
            ? static_cast<double>(progress->rows) / progress->elapsed_seconds
            : 0.0;
    object["running"] = running;
  } else {
    object["running"] = QJsonValue();
  }
  if (const auto& claim = row.operations.claim) {
    QJsonObject owner;
    owner["host"] = QString::fromStdString(claim->host);
    owner["pid"] = static_cast<double>(claim->pid);
    owner["since"] = Json(claim->since);
    object["claim"] = owner;
  } else {
    object["claim"] = QJsonValue();
  }
  return object;
}

// The copies in progress as the running console of this user knows them; none when no console
// runs or it does not say.
void AskTheConsole(OperationsView& operations) {
  // A failed connect within 3000 ms, or a failed call, leaves the operations as loaded from the
  // database.
  try {
    auto client = protocol::MessageClient::Connect(kConsoleWait);
    const Variant list = client->Call("readProgress", {});
    for (const auto& [index, progress] : ParseProgressList(list.ToText())) {
      operations.SetProgress(index, progress);
    }
  } catch (const Error&) {
    // The claims still say which tables are being copied, and by whom.
  }
}

}  // namespace

int RunStatus(const StatusOptions& options, std::ostream& out, std::ostream& err) {
  // Prints the reason on err and yields the exit status 1.
  auto fail = [&](const std::string& why) {
    err << kProgramName << ": cannot read the status: " << why << "\n";
    return 1;
  };
  TableSettings tables;
  OperationsView operations;
  std::string lead;
  try {
    std::unique_ptr<localdb::Connection> connection = OpenConfiguredDatabase(options.config_file);
    tables.Load(*connection);
    operations.Load(*connection);
    // Where consoles of several hosts share the database, one of them runs the timer.
    if (connection->dialect() == localdb::Dialect::kPostgres) {
      const std::optional<std::string> leader = TimerLeader(*connection);
      lead =
          "The timer: " + (leader ? "led by " + EchoInput(*leader) : "no console leads it") + "\n";
    }
  } catch (const Error& e) {
    return fail(e.description());
  }
  // Outside the try, so the console's silence never fails the report.
  AskTheConsole(operations);
  const std::vector<StatusRow> rows = StatusRows(tables, operations);
  if (options.json) {
    QJsonArray array;
    for (const StatusRow& row : rows) array.append(RowJson(row));
    // The JSON form carries no timer line.
    out << QJsonDocument(array).toJson(QJsonDocument::Indented).toStdString();
  } else {
    out << StatusColumns(rows) << lead;
  }
  out.flush();
  // The exit status comes from the rows, once the report has been flushed.
  return StatusExit(rows);
}

}  // namespace qor::console
