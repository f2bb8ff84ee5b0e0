// The claims of tstables as the programs see them: which worker (host, process, since when)
// holds a table while it copies it, and the operator's release of a claim whose owner is gone.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "common/date_time.h"
#include "localdb/connection.h"

namespace qor::operations {

// A table held by a worker (in_use = 1). Host and process are empty/0 when the claim names no
// owner; `since` is nothing when its time cannot be read.
struct Claim {
  std::string table;
  std::string host;
  long pid = 0;
  std::optional<DateTime> since;

  bool named() const { return !host.empty() && pid != 0; }
  // "process PID on HOST since DATE-TIME", as the logs name an owner.
  std::string Owner() const;
  bool operator==(const Claim&) const = default;
};

// The claims held now, by table name as tstables has it.
std::map<std::string, Claim> ReadClaims(localdb::Connection& connection);

// Whether the claim's owner still runs, as far as this host can tell: a process of this host
// that is gone (or whose id a later process took) is not; an owner on another host, or a claim
// that names none, cannot be told from here and counts as alive.
bool ClaimOwnerMayRun(const Claim& claim);

// Ends `claim` in tstables, when it still stands as read (the same owner): the table is free
// again. Returns whether it was ended (false: it changed in the meantime).
// Throws Error when the statement fails.
bool ReleaseClaim(localdb::Connection& connection, const Claim& claim);

}  // namespace qor::operations
