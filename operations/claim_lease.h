// The lease of a worker's claim on a database that several hosts share (PostgreSQL): while the
// worker holds the claim, a thread of its own refreshes the lease on a connection of its own
// every third of ClaimLeaseSeconds(), whatever the copy is doing (a long read of the ERP, a wait
// for a lock, a slow console). The refresh is a compare-and-set on the claim's owner and number:
// when it finds the claim taken over, the lease is lost, once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "operations/claims.h"

namespace qor::operations {

class ClaimLease {
 public:
  // Starts refreshing `claim` (its table row's name, owner and number) in the database that
  // `connection_string` reaches. `lost` runs on the lease's thread, at most once, with the
  // lease's own connection, when a refresh finds the claim taken over. A refresh that fails
  // for another reason (the server gone for a while) is tried again at the next third.
  ClaimLease(std::string connection_string, Claim claim, int lease_seconds,
             std::function<void(localdb::Connection& connection)> lost);
  // Stops refreshing; returns once the thread has ended.
  ~ClaimLease();
  ClaimLease(const ClaimLease&) = delete;
  ClaimLease& operator=(const ClaimLease&) = delete;

  bool lost() const { return lost_.load(); }

 private:
  void Run();

  std::string connection_string_;
  Claim claim_;
  std::chrono::milliseconds period_;
  std::function<void(localdb::Connection&)> on_lost_;
  std::atomic<bool> lost_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// Refreshes the lease of `claim` once; false when the claim is no longer the one given (taken
// over or released). Throws Error when the statement fails.
bool RefreshLease(localdb::Connection& connection, const Claim& claim);

// Ends the database sessions of the worker `host`/`pid` (by their SessionName), which may still
// hold locks and an open transaction; returns how many. PostgreSQL only (0 elsewhere).
long long EndWorkerSessions(localdb::Connection& connection, const std::string& host, long pid);
// Cancels what this worker's other sessions are running now (a claim it lost must stop its
// copy at once). PostgreSQL only.
void CancelOwnStatements(localdb::Connection& connection);

}  // namespace qor::operations
