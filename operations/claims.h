// The claims of tstables as the programs see them: which worker (host, process, since when)
// holds a table while it copies it, and the operator's release of a claim whose owner is gone.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/date_time.h"
#include "localdb/connection.h"

namespace qor::operations {

// The lease of a claim on a database that several hosts share (PostgreSQL): a claim that its
// owner has not refreshed for this many seconds may be taken over from any host. From
// $QOR_CLAIM_LEASE when it is a whole number from 3, else kDefaultClaimLeaseSeconds. The
// owner refreshes it every third of that.
inline constexpr const char* kClaimLeaseVariable = "QOR_CLAIM_LEASE";
inline constexpr int kDefaultClaimLeaseSeconds = 120;
int ClaimLeaseSeconds();

// The name under which a program's database sessions show (PostgreSQL's application_name):
// "PROGRAM PID@HOST", cut to the 63 bytes that the server keeps. A worker that takes a claim
// over ends the sessions of the old owner by this name.
std::string SessionName(std::string_view program, std::string_view host, long pid);
// Makes every PostgreSQL session that this process opens from now on carry
// SessionName(program, HostName(), ProcessId()).
void NameSessions(std::string_view program);

// Adds the lease's and the claim number's columns to tstables where a database made by an
// earlier version lacks them; safe when several workers do it at once. Throws Error when they
// are missing and cannot be added.
void EnsureClaimColumns(localdb::Connection& connection);

// A table held by a worker (in_use = 1). Host and process are empty/0 when the claim names no
// owner; `since` is nothing when its time cannot be read.
struct Claim {
  std::string table;
  std::string host;
  long pid = 0;
  std::optional<DateTime> since;
  long long token = 0;  // the claim's number
  // Seconds since its lease was last refreshed, by the database server's clock; nothing where
  // leases are not kept (SQLite) or not known.
  std::optional<double> lease_age;

  bool named() const { return !host.empty() && pid != 0; }
  // "process PID on HOST since DATE-TIME", as the logs name an owner.
  std::string Owner() const;
  bool operator==(const Claim&) const = default;
};

// The claims held now, by table name as tstables has it.
// Adds the claim columns first where the database lacks them (EnsureClaimColumns).
std::map<std::string, Claim> ReadClaims(localdb::Connection& connection);

// The state of one table's row in tstables; `claim` gets the claim when it is held.
enum class ClaimRowState { kMissing, kFree, kHeld };
ClaimRowState ReadClaimRow(localdb::Connection& connection, const std::string& table, Claim* claim);

// Whether the claim's owner still runs, as far as this host can tell: a process of this host
// that is gone (or whose id a later process took) is not; an owner on another host, or a claim
// that names none, cannot be told from here and counts as alive.
bool ClaimOwnerMayRun(const Claim& claim);

// Ends `claim` in tstables, when it still stands as read (the same owner): the table is free
// again. Returns whether it was ended (false: it changed in the meantime).
// Throws Error when the statement fails.
bool ReleaseClaim(localdb::Connection& connection, const Claim& claim);

}  // namespace qor::operations
