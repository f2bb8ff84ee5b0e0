// "Release claim": the operator frees a table whose claim a worker left behind when it died,
// from the grid's menu. Refused while the claim's owner may still run; asked before it is done;
// written to the table's log and to the run history.
#pragma once

#include <string>

#include "common/prompt.h"
#include "localdb/connection.h"
#include "operations/claims.h"

namespace qor::console {

enum class ReleaseOutcome {
  kNotClaimed,  // nothing holds the table (any more)
  kOwnerRuns,   // refused: its owner may still run
  kDeclined,    // the operator answered No
  kReleased,
  kChanged,  // the claim changed between the question and the release: left alone
};

// Whether the menu offers "Release claim" for `claim`: its owner is known to be gone.
bool ReleasableClaim(const operations::Claim& claim);

// Reads the table's claim afresh, refuses while its owner may run (a message naming it), asks
// the operator naming the owner (No by default), releases it on Yes and writes the release to
// the table log (`log_directory`/TABLE.log) and the run history (the dead run, never ended).
// Throws Error when the database cannot be read or written.
ReleaseOutcome ReleaseDeadClaim(Prompt& prompt, localdb::Connection& connection,
                                const std::string& table, const std::string& log_directory);

// The texts of its messages.
std::string ReleaseQuestion(const operations::Claim& claim);
std::string OwnerRunsMessage(const operations::Claim& claim);

}  // namespace qor::console
