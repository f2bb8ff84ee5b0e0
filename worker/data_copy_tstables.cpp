// The procedures of a job that read and write the table's row in tstables: the claim, the
// sync method, the release and the last-update stamp. Each finds the row by SettingsRowName,
// so that a worker started with the name in another case claims the one row of its table;
// its log and messages keep the name as given.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>

#include "common/text.h"
#include "operations/claim_lease.h"
#include "operations/claims.h"
#include "operations/process_owner.h"
#include "worker/data_copy.h"

namespace qor::worker {

using operations::ClaimOwnerAlive;
using operations::HostName;
using operations::ProcessId;
namespace {

constexpr const char* kSelectRow = "select * from tstables where tablename = ?";

}  // namespace

// The test and the claim are one conditional update, so that of two workers started for one
// table at the same moment only one can pass. The claim records its owner (host, process,
// time by the host's clock), its lease (by the database server's clock) and a number that
// every claim or take-over raises, so that a claim left by a worker that died, or by one
// whose lease ran out, can be taken over, and the worker that lost it can tell.
bool clsDataCopy::IsCopyInProgress(const std::string& table) {
  const std::string row = SettingsRowName(table);
  try {
    operations::EnsureClaimColumns(Connection());
    for (int attempt = 0; attempt < 3; ++attempt) {
      DateTime now = DateTime::Now();
      auto asked = std::chrono::steady_clock::now();
      long long claimed = Connection().Execute(
          "UPDATE tstables SET in_use = 1, claim_host = ?, claim_pid = ?, claim_time = ?, "
          "claim_lease = CURRENT_TIMESTAMP, claim_token = COALESCE(claim_token, 0) + 1 "
          "WHERE tablename = ? AND (in_use IS NULL OR in_use <> 1)",
          {HostName(), ProcessId(), now, row});
      // The update itself takes no time worth telling: what it took was waiting for a lock.
      NoteLockWait(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
      if (claimed > 0) {
        HoldClaim(table);
        return false;
      }
      operations::Claim held;
      const operations::ClaimRowState state = operations::ReadClaimRow(Connection(), row, &held);
      if (state == operations::ClaimRowState::kMissing) {
        try {
          SetCopyInProgress(table);
          return false;
        } catch (const Error&) {
          // Another worker may have added the row in the meantime: look again.
          if (operations::ReadClaimRow(Connection(), row, &held) ==
              operations::ClaimRowState::kMissing) {
            throw;
          }
          continue;
        }
      }
      if (state == operations::ClaimRowState::kHeld) {
        if (TakeOverClaim(table, held)) return false;
        // Even in silent mode the table log says what keeps the table from being copied.
        WriteLogEntry({"Data Copy In Progress", ClaimHolder(table, held, &held_)});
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
        "INSERT INTO tstables (tablename, in_use, freq, reqd, claim_host, claim_pid, claim_time, "
        "claim_lease, claim_token) VALUES (?, 1, 0, 1, ?, ?, ?, CURRENT_TIMESTAMP, 1)",
        {SettingsRowName(table), HostName(), ProcessId(), DateTime::Now()});
    HoldClaim(table);
  } catch (...) {
    throw LoggedAndRaised("Set Data Copy In Progress",
                          "Setting Data Copy in Progress flag for table " + table + " Failed");
  }
}

void clsDataCopy::HoldClaim(const std::string& table) {
  claimed_ = true;
  const std::string row = SettingsRowName(table);
  operations::Claim ours;
  if (operations::ReadClaimRow(Connection(), row, &ours) != operations::ClaimRowState::kHeld ||
      ours.host != HostName() || ours.pid != ProcessId()) {
    throw Error(kClaimLost, "Claim",
                "The claim on table " + table + " was taken over as soon as it was made");
  }
  claim_ = ours;
  // One host keeps an SQLite database: a dead owner there is told by its process. Hosts that
  // share a server need the lease.
  if (Connection().dialect() == localdb::Dialect::kPostgres) {
    lease_ = std::make_unique<operations::ClaimLease>(
        Connection().connection_string(), ours, operations::ClaimLeaseSeconds(),
        [this](localdb::Connection& connection) {
          claim_lost_ = true;
          // Whatever the copy is doing on the database stops now; it ends as a lost claim.
          try {
            operations::CancelOwnStatements(connection);
          } catch (const Error&) {
            // The final step's check still keeps the copy from committing.
          }
        });
  }
}

// A claim whose owner is gone would block its table for ever: take it over, in one
// compare-and-set on the owner and the claim's number. Gone means a process of this host that no
// longer runs, or, where hosts share the database, a lease that its owner has not refreshed for
// longer than the lease (told by the database server's clock, whatever the hosts' clocks say).
// A lease's owner may only be stalled: its sessions are ended first, so that the take-over waits
// behind none of its locks and nothing of it can still commit.
bool clsDataCopy::TakeOverClaim(const std::string& table, const operations::Claim& held) {
  if (!held.named() || !held.since) return false;
  std::string why;
  if (held.host == HostName() && !ClaimOwnerAlive(held.pid, *held.since)) {
    why = ", which no longer runs";
  } else if (held.lease_age && *held.lease_age > operations::ClaimLeaseSeconds()) {
    why = ", whose lease was last refreshed " + std::to_string(std::lround(*held.lease_age)) +
          " s ago (the lease is " + std::to_string(operations::ClaimLeaseSeconds()) + " s)";
    const long long ended = operations::EndWorkerSessions(Connection(), held.host, held.pid);
    if (ended > 0) why += "; its " + std::to_string(ended) + " database session(s) were ended";
  } else {
    return false;
  }
  std::string sql =
      "UPDATE tstables SET claim_host = ?, claim_pid = ?, claim_time = ?, "
      "claim_lease = CURRENT_TIMESTAMP, claim_token = COALESCE(claim_token, 0) + 1 "
      "WHERE tablename = ? AND in_use = 1 AND claim_host = ? AND claim_pid = ? AND "
      "COALESCE(claim_token, 0) = ?";
  const long long taken =
      Connection().Execute(sql, {HostName(), ProcessId(), DateTime::Now(), SettingsRowName(table),
                                 held.host, held.pid, held.token});
  if (taken == 0) return false;  // another worker took it first
  HoldClaim(table);
  WriteLogEntry({"Data Copy In Progress",
                 "Took over the claim on table " + table + " left by " + held.Owner() + why});
  RecordDeadRun(held.host, held.pid, *held.since,
                "The worker ended without finishing" + why + "; process " +
                    std::to_string(ProcessId()) + " on " + HostName() + " took its claim over");
  return true;
}

std::string clsDataCopy::ClaimHolder(const std::string& table, const operations::Claim& held,
                                     operations::RunOutcome* outcome) {
  const std::string stays = "; the table stays blocked until in_use is set to 0 in tstables";
  *outcome = operations::RunOutcome::kBlocked;
  if (!held.named()) {
    return "Table " + table + " is marked in use by a claim that names no owner" + stays;
  }
  std::string owner = "process " + std::to_string(held.pid) + " on " + held.host;
  if (!held.since)
    return "Table " + table + " is held by " + owner + " since a time that cannot be read" + stays;
  // A live worker of this host ends its claim itself, and so does one of another host whose
  // lease is kept: both are busy. Another host's claim without a lease is beyond reach.
  if (held.host == HostName() || held.lease_age) *outcome = operations::RunOutcome::kBusy;
  return "Table " + table + " is held by " + owner + " since " + held.since->FormatGeneral();
}

void clsDataCopy::CheckClaim(localdb::Executor& database) {
  if (!claimed_) return;
  // Read inside the last step's transaction, the row locked where the server can: a take-over
  // either comes before (and this copy leaves the table to it) or waits for this commit.
  const bool lock_row = Connection().dialect() == localdb::Dialect::kPostgres;
  auto rows = database.Query(
      std::string("SELECT claim_token FROM tstables WHERE tablename = ? AND in_use = 1 AND "
                  "claim_host = ? AND claim_pid = ?") +
          (lock_row ? " FOR UPDATE" : ""),
      std::vector<Variant>{SettingsRowName(request_.table), HostName(), ProcessId()});
  if (!claim_lost_ && !rows.empty() && !rows[0][0].IsNull() &&
      rows[0][0].ToInteger() == claim_.token) {
    return;
  }
  claim_lost_ = true;
  ThrowClaimLost();
}

void clsDataCopy::ThrowClaimLost() const {
  claim_lost_raised_ = true;
  throw Error(kClaimLost, "Claim",
              "The claim on table " + request_.table + " was taken over by another worker " +
                  "while this copy ran: the table is left to the new owner, and nothing of this " +
                  "copy is kept");
}

bool clsDataCopy::ClaimTakenOver() {
  // Without a lease (SQLite) no other worker takes a live job's claim.
  if (!claimed_ || !lease_) return claim_lost_;
  // The job's own sessions may be the ones that the new owner ended: ask on a new one.
  std::unique_ptr<localdb::Connection> fresh;
  try {
    fresh = std::make_unique<localdb::Connection>();
    fresh->Open(Connection().connection_string(), localdb::OpenMode::kExisting);
    operations::Claim now;
    if (!claim_lost_ &&
        (operations::ReadClaimRow(*fresh, SettingsRowName(request_.table), &now) !=
             operations::ClaimRowState::kHeld ||
         now.host != HostName() || now.pid != ProcessId() || now.token != claim_.token)) {
      claim_lost_ = true;
      if (now.named()) lost_to_ = now.Owner();
    }
  } catch (const Error&) {
    // The server cannot tell now; the lease runs out if this job's claim is left.
    fresh.reset();
  }
  if (claim_lost_) {
    // Nothing of the claim is ours to end any more; the job's history row goes through the
    // session that works.
    claimed_ = false;
    lease_.reset();
    if (fresh) {
      connection_->Close();
      connection_ = std::move(fresh);
    }
  }
  return claim_lost_;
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
    // The lease ends before the claim: a refresh after the release would find the claim gone.
    lease_.reset();
    if (claimed_) {
      auto asked = std::chrono::steady_clock::now();
      Connection().Execute(
          "UPDATE tstables SET in_use = 0, claim_host = NULL, claim_pid = NULL, "
          "claim_time = NULL, claim_lease = NULL WHERE tablename = ? AND claim_host = ? AND "
          "claim_pid = ? AND COALESCE(claim_token, 0) = ?",
          {SettingsRowName(table), HostName(), ProcessId(), claim_.token});
      NoteLockWait(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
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
  // A stamp outside a last step is a step of its own: a copy whose claim was taken over must
  // not write it. Inside one, the step has checked the claim.
  if (!database.InTransaction()) CheckClaim(database);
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
