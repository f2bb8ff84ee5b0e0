#include "worker/data_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "common/connection_string.h"
#include "common/crash_point.h"
#include "common/text.h"
#include "operations/log_file.h"
#include "operations/process_owner.h"

namespace qor::worker {

using operations::AppendToLog;
using operations::DateTimeText;
using operations::HostName;
using operations::kLogItemLimit;
using operations::ProcessId;
using operations::QuotedLogLine;

namespace {

// The largest resident set of this program so far, in KiB (VmHWM: from its start, not counting
// the process it was started from).
long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

void AppendTimings(const std::string& table, int result, double seconds, double lock_wait) {
  const char* file = std::getenv(kTimingsVariable);
  if (file == nullptr || *file == '\0') return;
  char line[256];
  std::snprintf(line, sizeof line, "%s\t%d\t%.3f\t%.3f\t%ld\n", table.c_str(), result, seconds,
                lock_wait, PeakResidentKiB());
  // One write of a short line to a file opened for appending: the lines of workers that end
  // at the same moment do not mix.
  int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] ssize_t written = write(fd, line, std::strlen(line));
  close(fd);
}

}  // namespace

void clsDataCopy::NoteLockWait(double seconds) {
  longest_lock_wait_ = std::max(longest_lock_wait_, seconds);
}

void clsDataCopy::NoteChangedPeriod(const DateTime& from, const DateTime& to) {
  period_from_ = from;
  period_to_ = to;
}

void clsDataCopy::RecordJobRun(operations::RunOutcome outcome) {
  if (!connection_ || !connection_->IsOpen()) return;
  operations::JobRun run;
  run.table = request_.table;
  run.method = method_;
  run.host = HostName();
  run.pid = ProcessId();
  run.started = started_;
  run.ended = DateTime::Now();
  run.outcome = outcome;
  run.inserted = counts_.inserted;
  run.updated = counts_.updated;
  run.deleted = counts_.deleted;
  run.period_from = period_from_;
  run.period_to = period_to_;
  run.lock_wait_seconds = longest_lock_wait_;
  run.failure = FailureCause();
  run.claimed = claim_.since;
  if (outcome == operations::RunOutcome::kCopied && !drift_.empty()) {
    run.outcome = operations::RunOutcome::kDrifted;
    run.failure = drift_;
  }
  try {
    if (outcome == operations::RunOutcome::kCopied) {
      // A table unknown to the catalogue copies nothing and may not exist locally.
      if (dispatch_.Find(ToLower(request_.table)) != nullptr) {
        run.rows_after =
            connection_->Query("SELECT COUNT(*) FROM " + request_.table)[0][0].ToInteger();
      }
    }
    operations::RecordRun(*connection_, run, operations::HistoryKeepDays());
  } catch (const Error& e) {
    // The history tells the operator what happened; the copy already did or did not happen,
    // and the table log has it either way.
    WriteLogEntry({"Run history", "The run could not be recorded in " +
                                      std::string(operations::kRunsTable) + ": " +
                                      e.description()});
  }
}

void clsDataCopy::RecordDeadRun(const Variant& host, const Variant& pid, const DateTime& since,
                                const std::string& what) {
  operations::JobRun run;
  run.table = request_.table;
  run.host = host.ToText();
  run.pid = static_cast<long>(pid.ToInteger());
  run.started = since;
  run.outcome = operations::RunOutcome::kNeverEnded;
  run.failure = what;
  try {
    operations::RecordRun(Connection(), run, operations::HistoryKeepDays());
  } catch (const Error& e) {
    WriteLogEntry({"Run history", "The run of process " + pid.ToText() + " on " + host.ToText() +
                                      " could not be recorded: " + e.description()});
  }
}

clsDataCopy::clsDataCopy(DataCopyEvents& events, const DispatchTable& dispatch,
                         erp::ComponentFactory* erp)
    : events_(events), dispatch_(dispatch), erp_(erp) {}

clsDataCopy::~clsDataCopy() = default;

localdb::Connection& clsDataCopy::Connection() {
  if (!connection_) throw Error(kObjectNotSet, "clsDataCopy", "The job has no open connection");
  return *connection_;
}

erp::ComponentFactory& clsDataCopy::Erp() {
  if (!erp_) throw Error(kObjectNotSet, "clsDataCopy", "The job has no ERP components");
  return *erp_;
}

void clsDataCopy::StartDataCopy(const protocol::WorkerRequest& request) {
  request_ = request;
  const std::string& table = request_.table;
  started_ = DateTime::Now();
  auto started = std::chrono::steady_clock::now();
  int result = RunCopyJob();
  AppendTimings(table, result,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                longest_lock_wait_);
  if (result == kCopyAlreadyInProgress) {
    events_.DataCopyAlreadyInProgress(DateTime::Now(), table);
  } else if (result == kCopyFailed) {
    ReportFailure();
    const std::string& file = log_written_to_.empty() ? log_file_name_ : log_written_to_;
    std::string message = "DataCopy Failed, see logfile '" + file + "' for Detail Error Message";
    // A refused full copy is the operator's decision to make: the alert says what and why.
    if (first_failure_ && first_failure_->number() == kShrinkRefused) {
      message = first_failure_->description();
    }
    // A lock is the one failure the operator can end at once: say it here too.
    if (!lock_.empty()) message += ". " + lock_;
    if (claim_lost_) {
      message += ". The claim on table " + table +
                 " was taken over by another worker: the copy is left to it";
    }
    events_.DataCopyError(DateTime::Now(), table, -1, message);
  } else {
    events_.DataCopyComplete(DateTime::Now(), table, counts_.inserted, counts_.updated,
                             counts_.deleted);
  }
  events_.DataCopydone();
}

int clsDataCopy::RunCopyJob() {
  const std::string& table = request_.table;
  log_file_name_ = request_.log_directory + "/" + table + ".log";
  try {
    connection_ = std::make_unique<localdb::Connection>();
    // A mistyped database name must not leave an empty database behind.
    connection_->Open(WithPasswordFromEnvironment(request_.connection_string, kDbPasswordVariable),
                      localdb::OpenMode::kExisting);
    const std::string database = Trim(request_.database);
    if (!database.empty()) connection_->SetDefaultDatabase(database);
    CrashPoint("job.connected");
    if (IsCopyInProgress(table)) {
      // Another worker holds the table; its claim is left alone.
      RecordJobRun(held_);
      CloseDatabase();
      return kCopyAlreadyInProgress;
    }
    CrashPoint("job.claimed");
    SyncMethod method = GuardedSyncMethod(table, WorkerSyncMethod(ReadSyncMethod(table)));
    method_ = method == SyncMethod::kChangedData ? "changed" : "full";
    events_.DataCopyStarted(DateTime::Now(), table);
    CrashPoint("job.started");
    if (const CopyProcedure* copy = dispatch_.Find(ToLower(table))) {
      (*copy)(*this, table, request_.bus_component, method);
    }
  } catch (...) {
    // The copy (or the claim before it) failed: the release still runs.
    LogCopyError(CurrentError());
    // A copy that lost its claim fails however it ends (the new owner ends its sessions):
    // the log says why, once, and the claim is the new owner's to release.
    if (ClaimTakenOver() && !claim_lost_raised_) {
      WriteLogEntry({"Claim", "The claim on table " + table + " was taken over" +
                                  (lost_to_.empty() ? "" : " by " + lost_to_) +
                                  " while this copy ran: nothing of this copy is kept"});
    }
    try {
      // A lock that kept the job from its claim leaves nothing of ours to release; asking
      // again would only wait as long once more. A lost claim is the new owner's.
      if ((lock_.empty() || claimed_) && !claim_lost_) ReleaseCopyInProgress(table);
    } catch (...) {
      // What failed the copy often fails the release too (the database gone, its disk full).
      // The job started and failed all the same: it reports so, with the copy's failure first
      // and the release's after it (both are in the table log in that order). The claim left
      // behind is taken over by the next worker on this host, since this one will be gone.
      release_failure_ = CurrentError();
      LogCopyError(*release_failure_);
    }
    RecordJobRun(claim_lost_ ? operations::RunOutcome::kClaimLost
                             : operations::RunOutcome::kFailed);
    CloseDatabase();
    return kCopyFailed;
  }
  // Before the release: a kill between the two would leave no trace of a copy that completed.
  RecordJobRun(operations::RunOutcome::kCopied);
  try {
    ReleaseCopyInProgress(table);
    CrashPoint("job.released");
    CloseDatabase();
    return kCopyCompleted;
  } catch (...) {
    // The copy itself completed; only its claim could not be released.
    LogCopyError(CurrentError());
    CloseDatabase();
    return kCopyCompleted;
  }
}

std::string clsDataCopy::FailureCause() const {
  std::string cause;
  if (first_failure_) cause = first_failure_->source() + ": " + first_failure_->description();
  if (release_failure_) {
    cause += "; then the release of its claim failed: " + release_failure_->source() + ": " +
             release_failure_->description();
  }
  return EscapeControls(cause, kLogItemLimit, false);
}

void clsDataCopy::ReportFailure() const {
  // Whoever runs the worker by hand, or a service manager's journal, sees the cause at once.
  if (first_failure_) {
    std::fprintf(stderr, "QORDbSync: the copy of %s failed: %s: %s\n", request_.table.c_str(),
                 EscapeControls(first_failure_->source(), kLogItemLimit, false).c_str(),
                 EscapeControls(first_failure_->description(), kLogItemLimit, false).c_str());
  }
  if (release_failure_) {
    std::fprintf(stderr, "QORDbSync: then the release of its claim failed: %s: %s\n",
                 EscapeControls(release_failure_->source(), kLogItemLimit, false).c_str(),
                 EscapeControls(release_failure_->description(), kLogItemLimit, false).c_str());
  }
}

void clsDataCopy::CloseDatabase() {
  // Closing never fails: the connection's owner rolls back what is open and disconnects.
  if (connection_) connection_->Close();
}

void clsDataCopy::AppendLog(const std::string& text) {
  std::filesystem::path written = AppendToLog(log_file_name_, text);
  if (written != std::filesystem::path(log_file_name_)) log_written_to_ = written.string();
}

void clsDataCopy::WriteLogEntry(const std::vector<std::string>& items) {
  std::string text;
  if (!error_logged_) {
    text += QuotedLogLine({DateTimeText()});
    error_logged_ = true;
  }
  text += QuotedLogLine(items);
  AppendLog(text);
}

void clsDataCopy::LogCopyError(const Error& error) {
  // The innermost error comes first; the handlers above it keep its diagnostics but not its
  // words.
  if (lock_.empty() && localdb::IsLockError(error)) lock_ = error.description();
  if (!first_failure_) first_failure_ = error;
  WriteLogEntry({error.source(), error.description()});
}

Error clsDataCopy::LoggedAndRaised(const std::string& source, const std::string& description) {
  Error e = CurrentError();
  LogCopyError(e);
  return e.Raised(100, source, description);
}

void clsDataCopy::LogCopyCounts(const std::string& table, std::int32_t inserted,
                                std::int32_t updated, std::int32_t deleted) {
  std::string text = QuotedLogLine({DateTimeText()});
  text +=
      QuotedLogLine({"Table : " + table + " - " + std::to_string(inserted) + " records Inserted"});
  if (updated > 0) {
    text +=
        QuotedLogLine({"Table : " + table + " - " + std::to_string(updated) + " records Updated"});
  }
  if (deleted > 0) {
    text +=
        QuotedLogLine({"Table : " + table + " - " + std::to_string(deleted) + " records Deleted"});
  }
  AppendLog(text);
}

void clsDataCopy::DeleteAllRecords(const std::string& table) {
  try {
    if (!IsSqlIdentifier(table)) {
      throw Error(kValidationError, "Delete All Records", "Not a table name: '" + table + "'");
    }
    Connection().SetCommandTimeout(150);
    Connection().Execute("DELETE FROM " + table + " WHERE 1=1");
  } catch (...) {
    throw LoggedAndRaised("Delete All Records", "Deleting records from " + table + " failed");
  }
}

}  // namespace qor::worker
