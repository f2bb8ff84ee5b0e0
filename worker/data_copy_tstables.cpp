// The procedures of a job that read and write the table's row in tstables: the claim, the
// sync method, the release and the last-update stamp. Each finds the row by SettingsRowName,
// so that a worker started with the name in another case claims the one row of its table;
// its log and messages keep the name as given.
#include <chrono>
#include <cstdint>
#include <optional>

#include "common/text.h"
#include "worker/data_copy.h"
#include "operations/process_owner.h"

namespace qor::worker {

using operations::HostName;
using operations::ProcessId;
using operations::ClaimOwnerAlive;
namespace {

constexpr const char* kSelectRow = "select * from tstables where tablename = ?";

// The time of a claim, or nothing when it is missing or cannot be read as a date-time.
std::optional<DateTime> ClaimTime(const Variant& value) {
  if (value.IsNull()) return std::nullopt;
  try {
    return value.ToDateTime();
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace

// The test and the claim are one conditional update, so that of two workers started for one
// table at the same moment only one can pass. The claim records its owner (host, process,
// time) so that a claim left by a worker that died can be taken over.
bool clsDataCopy::IsCopyInProgress(const std::string& table) {
  const std::string row = SettingsRowName(table);
  try {
    for (int attempt = 0; attempt < 3; ++attempt) {
      DateTime now = DateTime::Now();
      auto asked = std::chrono::steady_clock::now();
      long long claimed = Connection().Execute(
          "UPDATE tstables SET in_use = 1, claim_host = ?, claim_pid = ?, claim_time = ? "
          "WHERE tablename = ? AND (in_use IS NULL OR in_use <> 1)",
          {HostName(), ProcessId(), now, row});
      // The update itself takes no time worth telling: what it took was waiting for a lock.
      NoteLockWait(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
      if (claimed > 0) {
        claimed_ = true;
        return false;
      }
      auto rows = Connection().Query(
          "SELECT in_use, claim_host, claim_pid, claim_time FROM tstables WHERE tablename = ?",
          {row});
      if (rows.empty()) {
        try {
          SetCopyInProgress(table);
          return false;
        } catch (const Error&) {
          // Another worker may have added the row in the meantime: look again.
          if (Connection()
                  .Query("SELECT in_use FROM tstables WHERE tablename = ?", {row})
                  .empty()) {
            throw;
          }
          continue;
        }
      }
      if (rows[0][0] == Variant(1)) {
        if (TakeOverDeadClaim(table, rows[0])) return false;
        // Even in silent mode the table log says what keeps the table from being copied.
        WriteLogEntry({"Data Copy In Progress", ClaimHolder(table, rows[0], &held_)});
        return true;
      }
      // The row was released between the update and the look: try again.
    }
    return true;
  } catch (...) {
    throw LoggedAndRaised(
        "Data Copy In Progress",
        "Checking of whether Data Copy is in Progress for table " + table + " Failed");
  }
}

void clsDataCopy::SetCopyInProgress(const std::string& table) {
  try {
    Connection().Execute(
        "INSERT INTO tstables (tablename, in_use, freq, reqd, claim_host, claim_pid, claim_time) "
        "VALUES (?, 1, 0, 1, ?, ?, ?)",
        {SettingsRowName(table), HostName(), ProcessId(), DateTime::Now()});
    claimed_ = true;
  } catch (...) {
    throw LoggedAndRaised("Set Data Copy In Progress",
                          "Setting Data Copy in Progress flag for table " + table + " Failed");
  }
}

// A claim whose owner on this host no longer runs would block its table for ever; take it
// over when the claim still names that owner. A claim of another host, or without an owner,
// is left alone.
bool clsDataCopy::TakeOverDeadClaim(const std::string& table, const std::vector<Variant>& row) {
  const Variant& host = row[1];
  const Variant& pid = row[2];
  std::optional<DateTime> since = ClaimTime(row[3]);
  if (host.IsNull() || pid.IsNull() || !since) return false;
  if (host.ToText() != HostName()) return false;
  if (ClaimOwnerAlive(static_cast<long>(pid.ToInteger()), *since)) return false;
  long long taken = Connection().Execute(
      "UPDATE tstables SET claim_host = ?, claim_pid = ?, claim_time = ? "
      "WHERE tablename = ? AND in_use = 1 AND claim_host = ? AND claim_pid = ?",
      {HostName(), ProcessId(), DateTime::Now(), SettingsRowName(table), host, pid});
  if (taken == 0) return false;  // another worker took it first
  claimed_ = true;
  WriteLogEntry({"Data Copy In Progress", "Took over the claim on table " + table +
                                              " left by process " + pid.ToText() + " on " +
                                              host.ToText() + " since " + since->FormatGeneral() +
                                              ", which no longer runs"});
  RecordDeadRun(host, pid, *since,
                "The worker ended without finishing; process " + std::to_string(ProcessId()) +
                    " on " + HostName() + " took its claim over");
  return true;
}

std::string clsDataCopy::ClaimHolder(const std::string& table, const std::vector<Variant>& row,
                                     operations::RunOutcome* outcome) {
  const Variant& host = row[1];
  const Variant& pid = row[2];
  std::optional<DateTime> since = ClaimTime(row[3]);
  const std::string stays = "; the table stays blocked until in_use is set to 0 in tstables";
  *outcome = operations::RunOutcome::kBlocked;
  if (host.IsNull() || pid.IsNull()) {
    return "Table " + table + " is marked in use by a claim that names no owner" + stays;
  }
  std::string owner = "process " + pid.ToText() + " on " + host.ToText();
  if (!since)
    return "Table " + table + " is held by " + owner + " since a time that cannot be read" + stays;
  // A live worker of this host ends its claim itself; another host's is beyond this one's
  // reach.
  if (host.ToText() == HostName()) *outcome = operations::RunOutcome::kBusy;
  return "Table " + table + " is held by " + owner + " since " + since->FormatGeneral();
}

int clsDataCopy::ReadSyncMethod(const std::string& table) {
  try {
    localdb::Recordset rs;
    rs.Open(Connection(), kSelectRow, localdb::Recordset::CommandType::kText,
            {SettingsRowName(table)});
    if (rs.RecordCount() == 0) return 1;
    Variant syme = rs.Field("syme");
    if (syme.IsNull()) throw Error(kInvalidUseOfNull, "ReadSyncMethod", "Invalid use of Null");
    std::int64_t method = syme.ToInteger();
    if (method < INT16_MIN || method > INT16_MAX)
      throw Error(kOverflow, "ReadSyncMethod", "Overflow");
    return static_cast<int>(method);
  } catch (...) {
    throw LoggedAndRaised("ReadSyncMethod",
                          "Reading the synchronization Method for table " + table + " Failed");
  }
}

// Only this job's own claim is cleared: a job that failed before it claimed must not free a
// table that another worker is copying.
void clsDataCopy::ReleaseCopyInProgress(const std::string& table) {
  try {
    if (claimed_) {
      auto asked = std::chrono::steady_clock::now();
      Connection().Execute(
          "UPDATE tstables SET in_use = 0, claim_host = NULL, claim_pid = NULL, "
          "claim_time = NULL WHERE tablename = ? AND claim_host = ? AND claim_pid = ?",
          {SettingsRowName(table), HostName(), ProcessId()});
      NoteLockWait(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
      claimed_ = false;
      return;
    }
    // Without a connection there is no claim of ours and no row to add.
    if (!connection_ || !connection_->IsOpen()) return;
    localdb::Recordset rs;
    rs.Open(Connection(), kSelectRow, localdb::Recordset::CommandType::kText,
            {SettingsRowName(table)});
    if (rs.RecordCount() > 0) return;
    rs.AddNew();
    rs.SetField("TableName", SettingsRowName(table));
    rs.SetField("in_use", 0);
    rs.SetField("lutm", DateTime::Now().Date());
    rs.Update();
  } catch (...) {
    throw LoggedAndRaised("ReleaseCopyInProgress",
                          "Release of Data copy in Progress flag for table " + table + " Failed");
  }
}

void clsDataCopy::StampLastUpdate(localdb::Executor& database, const std::string& table,
                                  const DateTime& value) {
  // Inside a transaction a failed statement must undo only the stamp (a PostgreSQL session
  // would otherwise refuse the rest of the transaction).
  const bool savepoint = database.InTransaction();
  try {
    if (savepoint) database.Execute("SAVEPOINT qor_stamp", {});
    const std::string row = SettingsRowName(table);
    if (database.Execute("UPDATE tstables SET lutm = ? WHERE tablename = ?", {value, row}) == 0) {
      database.Execute("INSERT INTO tstables (tablename, lutm) VALUES (?, ?)", {row, value});
    }
    if (savepoint) database.Execute("RELEASE SAVEPOINT qor_stamp", {});
  } catch (...) {
    LogCopyError(CurrentError());
    if (savepoint) {
      try {
        database.Execute("ROLLBACK TO SAVEPOINT qor_stamp", {});
        database.Execute("RELEASE SAVEPOINT qor_stamp", {});
      } catch (...) {
        // The stamp's own error is logged; the transaction's end reports the rest.
      }
    }
  }
}

}  // namespace qor::worker
