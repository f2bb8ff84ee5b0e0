/*
 * Keeps a worker's tstables claim alive from a background thread, and ends or cancels a worker's
 * PostgreSQL sessions by their session name. The constructor starts Run, which wakes every
 * period_, opens its own connection when none is open and calls RefreshLease. The destructor sets
 * stop_ under mutex_ and joins the thread. A refresh that updates no row sets lost_, runs the
 * callback and ends the thread.
 */
#include "operations/claim_lease.h"

#include "common/error.h"
#include "operations/process_owner.h"

namespace qor::operations {

constexpr const char* kWorkerProgram = "QORDbSync";

bool RefreshLease(localdb::Connection& connection, const Claim& claim) {
  return connection.Execute(
             "UPDATE tstables SET claim_lease = CURRENT_TIMESTAMP WHERE tablename = ? AND "
             "in_use = 1 AND claim_host = ? AND claim_pid = ? AND claim_token = ?",
             {claim.table, claim.host, claim.pid, claim.token}) > 0;
}

long long EndWorkerSessions(localdb::Connection& connection, const std::string& host, long pid) {
  if (connection.dialect() != localdb::Dialect::kPostgres) return 0;
  auto rows = connection.Query(
      "SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity "
      "WHERE application_name = ? AND pid <> pg_backend_pid()",
      {SessionName(kWorkerProgram, host, pid)});
  return rows.empty() ? 0 : rows[0][0].ToInteger();
}

void CancelOwnStatements(localdb::Connection& connection) {
  if (connection.dialect() != localdb::Dialect::kPostgres) return;
  connection.Query(
      "SELECT COUNT(pg_cancel_backend(pid)) FROM pg_stat_activity "
      "WHERE application_name = ? AND pid <> pg_backend_pid()",
      {SessionName(kWorkerProgram, HostName(), ProcessId())});
}

// period_ is a third of the lease in milliseconds: 120 seconds gives 40000 ms. thread_ is the last
// member, so every field that Run reads is set before the thread starts.
ClaimLease::ClaimLease(std::string connection_string, Claim claim, int lease_seconds,
                       std::function<void(localdb::Connection&)> lost)
    : connection_string_(std::move(connection_string)),
      claim_(std::move(claim)),
      period_(std::chrono::milliseconds(lease_seconds * 1000 / 3)),
      on_lost_(std::move(lost)),
      thread_([this] { Run(); }) {}

ClaimLease::~ClaimLease() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ClaimLease::Run() {
  std::unique_ptr<localdb::Connection> connection;
  std::unique_lock lock(mutex_);
  // With its predicate, wait_for is true only once stop_ is set, so each timeout runs one refresh.
  // A stop asked for during a refresh is seen at the next wait.
  while (!wake_.wait_for(lock, period_, [this] { return stop_; })) {
    lock.unlock();
    try {
      if (!connection || !connection->IsOpen()) {
        connection = std::make_unique<localdb::Connection>();
        connection->Open(connection_string_, localdb::OpenMode::kExisting);
      }
      if (!RefreshLease(*connection, claim_)) {
        lost_ = true;
        if (on_lost_) on_lost_(*connection);
        return;
      }
    } catch (const Error&) {
      // The server may be back by the next third; the lease runs out meanwhile if not.
      connection.reset();
    }
    lock.lock();
  }
}

}  // namespace qor::operations
