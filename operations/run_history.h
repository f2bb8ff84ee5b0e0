// The run history: one row per copy job in the local table qor_job_runs, written by the worker
// when its job ends and read by the console (its grid, the history window, --status). The one
// shape of such a row is JobRun.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"
#include "localdb/connection.h"

namespace qor::operations {

inline constexpr const char* kRunsTable = "qor_job_runs";
// How many days of history are kept (default kDefaultHistoryDays).
inline constexpr const char* kHistoryDaysVariable = "QOR_HISTORY_DAYS";
inline constexpr int kDefaultHistoryDays = 90;

// The statements that create the table and its index, as sql/local_database.sql has them (a
// test holds the two together): a database made by an earlier version gets them on first use.
inline constexpr const char* kRunsTableStatement =
    "CREATE TABLE IF NOT EXISTS qor_job_runs (\n"
    "  tablename varchar(20) NOT NULL,\n"
    "  method varchar(10),\n"
    "  host varchar(255),\n"
    "  pid integer,\n"
    "  started timestamp NOT NULL,\n"
    "  ended timestamp,\n"
    "  outcome varchar(20) NOT NULL,\n"
    "  inserted integer,\n"
    "  updated integer,\n"
    "  deleted integer,\n"
    "  rows_after bigint,\n"
    "  period_from timestamp,\n"
    "  period_to timestamp,\n"
    "  lock_wait double precision,\n"
    "  failure text\n"
    ")";
inline constexpr const char* kRunsIndexStatement =
    "CREATE INDEX IF NOT EXISTS qor_job_runs_by_table ON qor_job_runs (tablename, started)";

enum class RunOutcome {
  kCopied,      // the copy completed
  kFailed,      // the copy (or its claim) failed
  kBusy,        // another worker, alive, held the table
  kBlocked,     // a claim that no worker can take over held the table
  kClaimLost,   // the claim was taken over while the job ran: it left the table to the new owner
  kNeverEnded,  // the worker died: recorded by whoever took its claim over or released it
  kDrifted,     // the copy completed, and the reconciliation after it found the local table
                // differing from the ERP (the failure column says how): the next run is full
};
inline constexpr RunOutcome kAllOutcomes[] = {
    RunOutcome::kCopied,    RunOutcome::kFailed,     RunOutcome::kBusy,   RunOutcome::kBlocked,
    RunOutcome::kClaimLost, RunOutcome::kNeverEnded, RunOutcome::kDrifted};
// "copied", "failed", "busy", "blocked", "claim lost", "never ended", "drifted".
std::string_view OutcomeName(RunOutcome outcome);
std::optional<RunOutcome> OutcomeFromName(std::string_view name);
// Whether the outcome leaves the table's copy as wanted (copied, or another worker at it).
inline bool OutcomeIsGood(RunOutcome outcome) {
  return outcome == RunOutcome::kCopied || outcome == RunOutcome::kBusy;
}

// One job as the history keeps it.
struct JobRun {
  std::string table;
  std::string method;  // "full", "changed", or empty when the job did not read it
  std::string host;
  long pid = 0;
  DateTime started;
  std::optional<DateTime> ended;  // nothing: never ended
  RunOutcome outcome = RunOutcome::kCopied;
  long long inserted = 0;
  long long updated = 0;
  long long deleted = 0;
  std::optional<long long> rows_after;  // the table's rows after the copy
  std::optional<DateTime> period_from;  // the changed-data period read
  std::optional<DateTime> period_to;
  double lock_wait_seconds = 0;  // the longest wait for a lock of the local database
  std::string failure;           // escaped and bounded as the logs are
  // Not kept: the time of the job's claim as tstables held it, which a worker that took the
  // claim over wrote as the start of this run's "never ended" row; nothing when not claimed.
  std::optional<DateTime> claimed;

  // The seconds from start to end; nothing for a run that never ended.
  std::optional<std::int64_t> seconds() const;
  bool operator==(const JobRun&) const = default;
};

// The days of history to keep: $QOR_HISTORY_DAYS when it is a whole number from 1, else
// kDefaultHistoryDays.
int HistoryKeepDays();

// Creates the table and its index when the database lacks them (made by an earlier version):
// each statement is its own short transaction, and a table that another worker created at the
// same moment counts as made. Throws Error when the table is missing and cannot be made.
void EnsureRunsTable(localdb::Connection& connection);

// Adds `run` (the table made first when it is missing) and removes the runs of its table that
// started more than `keep_days` days before it, and a "never ended" row that another worker
// wrote for this same run (its host and process, started at its claim). Throws Error when it
// cannot.
void RecordRun(localdb::Connection& connection, const JobRun& run, int keep_days);

// The runs of `table` (exactly that name), newest first, at most `limit`. A database without
// the table has none.
std::vector<JobRun> RecentRuns(localdb::Connection& connection, std::string_view table, int limit);
// The newest run of every table that has one, by table name.
std::map<std::string, JobRun> LatestRuns(localdb::Connection& connection);
// The runs of every table that started at `since` or later (every run when nothing), in no
// particular order. A database without the table has none.
std::vector<JobRun> RunsStartedSince(localdb::Connection& connection,
                                     std::optional<DateTime> since);

}  // namespace qor::operations
