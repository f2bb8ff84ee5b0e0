// What a table's copy gets from the job that runs it: the local database, the ERP components,
// the counts, the table log and the procedures on tstables that every copy shares. The copy
// procedures, row fillers and changed-row writers see the job only through this interface.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/date_time.h"
#include "common/error.h"
#include "erp/component.h"
#include "localdb/connection.h"
#include "localdb/executor.h"

namespace qor::worker {

// The counts of one copy, as the job reports them when it completes: rows inserted
// (`InsertCount`), updated (`UpdateCount`) and deleted (`DeleteCount`). They are counted on
// the thread that reads the ERP and read meanwhile by the one that reports progress, hence
// atomic; one copy's rows are the only writer.
struct CopyCounts {
  std::atomic<std::int32_t> inserted = 0;
  std::atomic<std::int32_t> updated = 0;
  std::atomic<std::int32_t> deleted = 0;

  // Back to nothing counted.
  void Reset() {
    inserted = 0;
    updated = 0;
    deleted = 0;
  }
  // The rows the copy has handled so far.
  long long Total() const {
    return static_cast<long long>(inserted.load(std::memory_order_relaxed)) +
           updated.load(std::memory_order_relaxed) + deleted.load(std::memory_order_relaxed);
  }
};

// The name of a table's row in tstables: the table name in lower case, as the console's
// catalogue names it. A worker started with the name in another case claims, reads and stamps
// that same row; its table log and messages keep the name as given.
std::string SettingsRowName(std::string_view table);
// The longest table name that a row of tstables holds (tablename varchar(20) in
// sql/local_database.sql). SQLite does not enforce the width: a longer name is refused before
// anything is written rather than stored whole there and refused by PostgreSQL.
inline constexpr std::size_t kTableNameLimit = 20;

class CopyContext {
 public:
  virtual ~CopyContext() = default;

  // The job's connection. Raises Error (kObjectNotSet) when the job has none open.
  virtual localdb::Connection& Connection() = 0;
  // The ERP components. Raises Error (kObjectNotSet) when the job was given none.
  virtual erp::ComponentFactory& Erp() = 0;
  virtual CopyCounts& Counts() = 0;

  // Writes the job's date-time line (once per job) and the error's source and description to
  // the table log.
  virtual void LogCopyError(const Error& error) = 0;
  // A procedure's error handler: writes the error being handled to the table log and returns
  // it as the procedure raises it again, its number + 100 with the procedure's source and
  // description. REQUIRES: called inside a catch block.
  virtual Error LoggedAndRaised(const std::string& source, const std::string& description) = 0;
  // The date-time line and the counts of a completed copy.
  virtual void LogCopyCounts(const std::string& table, std::int32_t inserted, std::int32_t updated,
                             std::int32_t deleted) = 0;
  // Deletes every row of the local table (command time-out 150 seconds).
  virtual void DeleteAllRecords(const std::string& table) = 0;
  // Sets the table's lutm, adding its tstables row when missing, through `database`: the
  // connection, or the session of a table load or of changed rows, whose transaction then
  // holds the stamp with the rows. A failure is logged, not raised (inside a transaction it
  // undoes only the stamp): the copy itself has completed, and the next changed-data copy
  // reads from the old stamp again, which re-applies changes harmlessly.
  virtual void StampLastUpdate(localdb::Executor& database, const std::string& table,
                               const DateTime& value) = 0;
  // The same through the job's connection.
  void StampLastUpdate(const std::string& table, const DateTime& value) {
    StampLastUpdate(Connection(), table, value);
  }

  // Raises Error(kClaimLost) within a copy's last step on `database` (the transaction that
  // commits its rows) when the job's claim on the table it was started for is no longer the one it
  // made: another worker took it over, and this copy must commit nothing.
  virtual void CheckClaim(localdb::Executor& database) = 0;
  // Raises Error(kClaimLost) once the job has learnt that its claim was taken over; asked for
  // every row, so that a copy that lost its claim stops at once, whatever it is reading.
  void StopIfClaimLost() const {
    if (claim_lost_.load(std::memory_order_relaxed)) ThrowClaimLost();
  }

  // Records that the job waited `seconds` for a lock of the local database that other
  // sessions held (the job's timings: kTimingsVariable).
  virtual void NoteLockWait(double seconds) = 0;

  // The changed-data period that the copy reads, from its start to its end, for the run
  // history.
  virtual void NoteChangedPeriod(const DateTime& from, const DateTime& to) = 0;

  // A difference between the local table and the ERP that a check after the copy found (the
  // reconciliation): raised to the console's alert box and kept in the run history, where
  // the completed copy's run shows it. The copy itself stands.
  virtual void ReportDrift(const std::string& text) = 0;

  // A Java date holding the table's lutm exactly, to the second; 1 January 1970 at the
  // current time of day when the table was never stamped. `from` gets that date-time.
  erp::ObjectPtr LastUpdateAsJavaDate(const std::string& table, DateTime* from = nullptr);
  // A Java date holding the current date and time, to the second. `now` gets that date-time.
  erp::ObjectPtr NowAsJavaDate(DateTime* now = nullptr);

 protected:
  [[noreturn]] virtual void ThrowClaimLost() const = 0;
  // Set, from any thread, once the job knows its claim was taken over.
  std::atomic<bool> claim_lost_{false};
};

}  // namespace qor::worker
