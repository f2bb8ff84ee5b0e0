/*
 * Decides whether a dead worker's claim on a table may be freed, and frees it. ReleasableClaim
 * gates the menu; ReleaseDeadClaim re-reads the claims, applies the same gate again, asks the
 * operator through the prompt, and then releases. A release that succeeds is recorded twice with
 * the same text naming the owner and this host: as two quoted lines appended to the table's log
 * file, and as a never-ended run in the run history. The two message builders supply the texts the
 * prompt shows.
 */
#include "console/rules/claim_release.h"

#include "common/text.h"
#include "operations/log_file.h"
#include "operations/process_owner.h"
#include "operations/run_history.h"

namespace qor::console {

bool ReleasableClaim(const operations::Claim& claim) {
  // A claim qualifies only when named() is true, its start time is set, and ClaimOwnerMayRun does
  // not report the owner as possibly running. The start time is needed later, as the dead run's
  // start.
  return claim.named() && claim.since && !operations::ClaimOwnerMayRun(claim);
}

std::string ReleaseQuestion(const operations::Claim& claim) {
  return "Release the claim on table " + claim.table + " held by " + claim.Owner() + "?" +
         std::string(kCrLf) + "That process no longer runs; the table is copied again from the " +
         "next worker on.";
}

std::string OwnerRunsMessage(const operations::Claim& claim) {
  return "The claim on table " + claim.table + " is held by " + claim.Owner() +
         ", which may still run: it is not released.";
}

ReleaseOutcome ReleaseDeadClaim(Prompt& prompt, localdb::Connection& connection,
                                const std::string& table, const std::string& log_directory) {
  // The claims are read from the connection now rather than taken from the caller. A claim
  // released or retaken since the menu was shown is therefore judged as it stands.
  const std::map<std::string, operations::Claim> claims = operations::ReadClaims(connection);
  auto found = claims.find(table);
  if (found == claims.end()) return ReleaseOutcome::kNotClaimed;
  const operations::Claim& claim = found->second;
  // Checked again on the fresh claim. The refusal only shows a message and changes nothing.
  if (!ReleasableClaim(claim)) {
    prompt.ShowMessage(OwnerRunsMessage(claim), MessageIcon::kInformation);
    return ReleaseOutcome::kOwnerRuns;
  }
  // kNo is passed as the default answer, and only an answer other than kNo goes on to the release.
  if (prompt.AskYesNo(ReleaseQuestion(claim), "", Answer::kNo) == Answer::kNo) {
    return ReleaseOutcome::kDeclined;
  }
  // A failed release returns before anything is logged or recorded, so the log and the history
  // hold only releases that took place.
  if (!operations::ReleaseClaim(connection, claim)) return ReleaseOutcome::kChanged;
  const std::string what = "The claim of " + claim.Owner() +
                           ", which no longer ran, was released by hand from the console on " +
                           operations::HostName();
  operations::AppendToLog(log_directory + "/" + table + ".log",
                          operations::QuotedLogLine({operations::DateTimeText()}) +
                              operations::QuotedLogLine({"Release claim", what}));
  operations::JobRun run;
  run.table = table;
  run.host = claim.host;
  run.pid = claim.pid;
  // The dereference relies on ReleasableClaim having required since to be set.
  run.started = *claim.since;
  run.outcome = operations::RunOutcome::kNeverEnded;
  run.failure = what;
  // HistoryKeepDays is passed on to RecordRun along with the run.
  operations::RecordRun(connection, run, operations::HistoryKeepDays());
  return ReleaseOutcome::kReleased;
}

}  // namespace qor::console
