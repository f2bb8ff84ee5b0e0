#include "operations/run_history.h"

#include <cstdlib>

#include "common/error.h"
#include "common/text.h"

namespace qor::operations {
namespace {

constexpr const char* kColumns =
    "tablename, method, host, pid, started, ended, outcome, inserted, updated, deleted, "
    "rows_after, period_from, period_to, lock_wait, failure";

Variant Optional(const std::optional<DateTime>& value) {
  return value ? Variant(*value) : Variant();
}

std::optional<DateTime> OptionalDate(const Variant& value) {
  if (value.IsNull()) return std::nullopt;
  return value.ToDateTime();
}

JobRun FromRow(const std::vector<Variant>& row) {
  JobRun run;
  run.table = row[0].ToText();
  run.method = row[1].IsNull() ? "" : row[1].ToText();
  run.host = row[2].IsNull() ? "" : row[2].ToText();
  run.pid = row[3].IsNull() ? 0 : static_cast<long>(row[3].ToInteger());
  run.started = row[4].ToDateTime();
  run.ended = OptionalDate(row[5]);
  // An outcome that this version does not know (a later one wrote it) reads as a failure: it
  // is surely not a copy.
  run.outcome = OutcomeFromName(row[6].ToText()).value_or(RunOutcome::kFailed);
  run.inserted = row[7].IsNull() ? 0 : row[7].ToInteger();
  run.updated = row[8].IsNull() ? 0 : row[8].ToInteger();
  run.deleted = row[9].IsNull() ? 0 : row[9].ToInteger();
  if (!row[10].IsNull()) run.rows_after = row[10].ToInteger();
  run.period_from = OptionalDate(row[11]);
  run.period_to = OptionalDate(row[12]);
  run.lock_wait_seconds = row[13].IsNull() ? 0 : row[13].ToDouble();
  run.failure = row[14].IsNull() ? "" : row[14].ToText();
  return run;
}

bool RunsTableExists(localdb::Connection& connection) {
  try {
    connection.Query(std::string("SELECT 1 FROM ") + kRunsTable + " WHERE 1 = 0");
    return true;
  } catch (const Error&) {
    return false;
  }
}

}  // namespace

std::string_view OutcomeName(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kCopied:
      return "copied";
    case RunOutcome::kFailed:
      return "failed";
    case RunOutcome::kBusy:
      return "busy";
    case RunOutcome::kBlocked:
      return "blocked";
    case RunOutcome::kClaimLost:
      return "claim lost";
    case RunOutcome::kNeverEnded:
      return "never ended";
    case RunOutcome::kDrifted:
      return "drifted";
  }
  return "failed";
}

std::optional<RunOutcome> OutcomeFromName(std::string_view name) {
  for (RunOutcome outcome : kAllOutcomes) {
    if (OutcomeName(outcome) == name) return outcome;
  }
  return std::nullopt;
}

std::optional<std::int64_t> JobRun::seconds() const {
  if (!ended) return std::nullopt;
  return ended->seconds() - started.seconds();
}

int HistoryKeepDays() {
  return static_cast<int>(
      WholeNumberFromEnvironment(kHistoryDaysVariable, 1, 100000).value_or(kDefaultHistoryDays));
}

void EnsureRunsTable(localdb::Connection& connection) {
  // Looked at first: on SQLite even a statement that creates nothing takes the write lock.
  if (RunsTableExists(connection)) return;
  try {
    connection.Execute(kRunsTableStatement);
    connection.Execute(kRunsIndexStatement);
  } catch (const Error&) {
    // Two workers creating the table at once: one of them is refused, and the table is there
    // all the same.
    if (!RunsTableExists(connection)) throw;
  }
}

void RecordRun(localdb::Connection& connection, const JobRun& run, int keep_days) {
  EnsureRunsTable(connection);
  if (run.outcome != RunOutcome::kNeverEnded && run.claimed) {
    // A worker whose claim was taken over while it stalled may still end, and say how: its
    // row replaces the one that the new owner wrote for it, from its claim on.
    connection.Execute(std::string("DELETE FROM ") + kRunsTable +
                           " WHERE tablename = ? AND host = ? AND pid = ? AND outcome = ? AND "
                           "started = ?",
                       {run.table, run.host, run.pid,
                        std::string(OutcomeName(RunOutcome::kNeverEnded)), *run.claimed});
  }
  connection.Execute(
      std::string("INSERT INTO ") + kRunsTable + " (" + kColumns +
          ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {run.table, run.method, run.host, run.pid, run.started, Optional(run.ended),
       std::string(OutcomeName(run.outcome)), run.inserted, run.updated, run.deleted,
       run.rows_after ? Variant(*run.rows_after) : Variant(), Optional(run.period_from),
       Optional(run.period_to), run.lock_wait_seconds, run.failure});
  connection.Execute(
      std::string("DELETE FROM ") + kRunsTable + " WHERE tablename = ? AND started < ?",
      {run.table, run.started.AddDays(-keep_days)});
}

std::vector<JobRun> RecentRuns(localdb::Connection& connection, std::string_view table, int limit) {
  std::vector<JobRun> runs;
  if (!RunsTableExists(connection)) return runs;
  auto rows = connection.Query(std::string("SELECT ") + kColumns + " FROM " + kRunsTable +
                                   " WHERE tablename = ? ORDER BY started DESC, "
                                   "COALESCE(ended, started) DESC LIMIT " +
                                   std::to_string(limit),
                               {std::string(table)});
  for (const auto& row : rows) runs.push_back(FromRow(row));
  return runs;
}

std::map<std::string, JobRun> LatestRuns(localdb::Connection& connection) {
  std::map<std::string, JobRun> latest;
  if (!RunsTableExists(connection)) return latest;
  // Each table's newest start found through the index; two runs of one second both come and
  // the one that ended last wins (a run that never ended counts as ending at its start, the
  // same on both databases, which sort Nulls apart).
  auto rows = connection.Query(std::string("SELECT ") + kColumns + " FROM " + kRunsTable +
                               " r WHERE started = (SELECT MAX(started) FROM " + kRunsTable +
                               " WHERE tablename = r.tablename) ORDER BY tablename, "
                               "COALESCE(ended, started)");
  for (const auto& row : rows) {
    JobRun run = FromRow(row);
    latest.insert_or_assign(run.table, std::move(run));
  }
  return latest;
}

std::vector<JobRun> RunsStartedSince(localdb::Connection& connection,
                                     std::optional<DateTime> since) {
  std::vector<JobRun> runs;
  if (!RunsTableExists(connection)) return runs;
  const std::string select = std::string("SELECT ") + kColumns + " FROM " + kRunsTable;
  auto rows =
      since ? connection.Query(select + " WHERE started >= ?", {*since}) : connection.Query(select);
  runs.reserve(rows.size());
  for (const auto& row : rows) runs.push_back(FromRow(row));
  return runs;
}

}  // namespace qor::operations
