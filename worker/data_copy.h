// One copy job (`clsDataCopy`): connect to the local database, claim
// the table in tstables, copy it by its sync method, release the claim and tell the owner the
// outcome through events. The job is the copies' CopyContext: it holds the table log, the
// counts, the last-update stamp and the whole-table deletion that every table's copy shares.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "common/error.h"
#include "common/sync_method.h"
#include "common/variant.h"
#include "erp/component.h"
#include "localdb/connection.h"
#include "localdb/recordset.h"
#include "messaging/worker_command_line.h"
#include "operations/claim_lease.h"
#include "operations/claims.h"
#include "operations/run_history.h"
#include "worker/copy_dispatch.h"
#include "worker/tables/copy_context.h"

namespace qor::worker {

// The events of a job, raised to its owner in this order: DataCopyStarted (once the method
// is read), then one of DataCopyError, DataCopyComplete, DataCopyAlreadyInProgress, then
// DataCopydone.
class DataCopyEvents {
 public:
  virtual ~DataCopyEvents() = default;
  virtual void DataCopyStarted(const DateTime& iTime, const std::string& iTableName) = 0;
  virtual void DataCopyError(const DateTime& iTime, const std::string& iTableName, long ieNumber,
                             const std::string& ieMessage) = 0;
  virtual void DataCopyComplete(const DateTime& iTime, const std::string& iTableName,
                                std::int32_t icount, std::int32_t ucount, std::int32_t dcount) = 0;
  virtual void DataCopyAlreadyInProgress(const DateTime& iTime, const std::string& iTableName) = 0;
  virtual void DataCopydone() = 0;
  // Beyond the design's events: a difference that a check after a completed copy found (the
  // reconciliation), raised before DataCopyComplete.
  virtual void DataCopyAlert(const DateTime& /*iTime*/, const std::string& /*iTableName*/,
                             const std::string& /*iMessage*/) {}
};

// Copy result of RunCopyJob.
inline constexpr int kCopyCompleted = 0;
inline constexpr int kCopyAlreadyInProgress = 1;
inline constexpr int kCopyFailed = -1;

class clsDataCopy : public CopyContext {
 public:
  // REQUIRES: `events`, `dispatch` and `erp` outlive the job. `erp` may be null while no table
  // in `dispatch` reaches the ERP.
  explicit clsDataCopy(DataCopyEvents& events,
                       const DispatchTable& dispatch = StandardDispatchTable(),
                       erp::ComponentFactory* erp = nullptr);
  ~clsDataCopy();
  clsDataCopy(const clsDataCopy&) = delete;
  clsDataCopy& operator=(const clsDataCopy&) = delete;

  // Runs the job that `request` asks for and raises its events (its `silent` is the owner's
  // concern). A failure of the claim's release after a failed copy fails the job as the copy
  // did; both are logged, the copy's first.
  void StartDataCopy(const protocol::WorkerRequest& request);

  // What the copy procedures share (CopyContext).
  localdb::Connection& Connection() override;
  erp::ComponentFactory& Erp() override;
  CopyCounts& Counts() override { return counts_; }
  void LogCopyError(const Error& error) override;
  Error LoggedAndRaised(const std::string& source, const std::string& description) override;
  void LogCopyCounts(const std::string& table, std::int32_t inserted, std::int32_t updated,
                     std::int32_t deleted) override;
  void DeleteAllRecords(const std::string& table) override;
  void StampLastUpdate(localdb::Executor& database, const std::string& table,
                       const DateTime& value) override;
  using CopyContext::StampLastUpdate;
  void CheckClaim(localdb::Executor& database) override;
  void NoteLockWait(double seconds) override;
  void NoteChangedPeriod(const DateTime& from, const DateTime& to) override;
  void ReportDrift(const std::string& text) override;

  // `LogFileName`, the table log: log directory, "/", the table name as received, ".log".
  const std::string& LogFileName() const { return log_file_name_; }
  // What failed the job, as one text: its first failure's source and description, and a
  // failed release after it; empty when nothing failed.
  std::string FailureCause() const;

 private:
  int RunCopyJob();
  bool IsCopyInProgress(const std::string& table);
  void SetCopyInProgress(const std::string& table);
  // The claim is this job's now: its number is read back, and where hosts share the database
  // its lease is kept from here until the release. Raises Error(kClaimLost) when another
  // worker took it at once.
  void HoldClaim(const std::string& table);
  bool TakeOverClaim(const std::string& table, const operations::Claim& held);
  // What holds the table, for the log line of a job that finds it busy; `outcome` gets busy (a
  // live worker, of this host or keeping its lease) or blocked (a claim no worker can take over).
  std::string ClaimHolder(const std::string& table, const operations::Claim& held,
                          operations::RunOutcome* outcome);
  [[noreturn]] void ThrowClaimLost() const override;
  // After a failed copy: whether its claim was taken over meanwhile (asked on a connection of
  // its own, as the new owner ends the old one's sessions); the table log says so once.
  bool ClaimTakenOver();
  // The job's row of the run history. A failure to write it is logged, never fails the job.
  void RecordJobRun(operations::RunOutcome outcome);
  // The run of a worker that died holding the table's claim, recorded by whoever ends that
  // claim: it never ended.
  void RecordDeadRun(const Variant& host, const Variant& pid, const DateTime& since,
                     const std::string& what);
  int ReadSyncMethod(const std::string& table);
  // The method the job copies by: a full copy when the reconciliation asked for one, else
  // `method`. Adds the guards' columns to a tstables of an earlier version first
  // (data_copy_guards.cpp).
  SyncMethod GuardedSyncMethod(const std::string& table, SyncMethod method);
  void ReleaseCopyInProgress(const std::string& table);
  void CloseDatabase();
  // Names on standard error what failed the job: its first failure, then a failed release.
  void ReportFailure() const;

  // Writes items as one line of the table log, after the job's date-time line.
  void WriteLogEntry(const std::vector<std::string>& items);
  void AppendLog(const std::string& text);

  DataCopyEvents& events_;
  const DispatchTable& dispatch_;
  erp::ComponentFactory* erp_;

  // What the job was asked: its `ConnectionString`, `LocalDataBase`, `TableName`,
  // `LogFilePath` and `MDLBusComponent`.
  protocol::WorkerRequest request_;
  // `Connection`: opened by the job, closed at its end.
  std::unique_ptr<localdb::Connection> connection_;
  // The copy's counts: `InsertCount`, `UpdateCount`, `DeleteCount`.
  CopyCounts counts_;
  // `ErrorLogged`: whether the job's date-time line is in the table log yet.
  bool error_logged_ = false;
  // `LogFileName`.
  std::string log_file_name_;
  // The file the table log actually went to (see AppendToLog); names it in the error message.
  std::string log_written_to_;
  // Whether this job holds the table's claim, which only its own release may clear; the claim
  // as made (its number), its lease where one is kept, and whether it was taken over.
  bool claimed_ = false;
  // The owner that took the claim over, as the logs name one; empty when not known.
  std::string lost_to_;
  // Whether the copy failed with ThrowClaimLost's error, which says it already.
  mutable bool claim_lost_raised_ = false;
  operations::Claim claim_;
  std::unique_ptr<operations::ClaimLease> lease_;
  // The first error of the job that was a lock another process held, as logged; empty if none.
  std::string lock_;
  // The job's first logged error (the innermost cause of a failure), and the error of a
  // release that failed after the copy had failed.
  std::optional<Error> first_failure_;
  std::optional<Error> release_failure_;
  // The longest the job waited for a lock of the local database, in seconds.
  double longest_lock_wait_ = 0;
  // For the run history: when the job started, the method it read ("full" or "changed"), what
  // held the table when it was busy, and the changed-data period it read.
  DateTime started_;
  std::string method_;
  operations::RunOutcome held_ = operations::RunOutcome::kBusy;
  std::optional<DateTime> period_from_;
  std::optional<DateTime> period_to_;
  // What the reconciliation after the copy found different; empty when nothing.
  std::string drift_;
};

// The variable naming a file to which every job appends one line of its timings, for
// benchmarks: the table, the outcome (0 completed, 1 in progress, -1 failed), the seconds the job
// took, the longest it waited for a lock of the local database and the process's peak resident
// memory in KiB, separated by tabs.
inline constexpr const char* kTimingsVariable = "QOR_TIMINGS";

}  // namespace qor::worker
