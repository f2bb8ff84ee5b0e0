#include "operations/claims.h"

#include "common/error.h"
#include "operations/process_owner.h"

namespace qor::operations {

std::string Claim::Owner() const {
  if (!named()) return "a claim that names no owner";
  std::string owner = "process " + std::to_string(pid) + " on " + host;
  return owner + (since ? " since " + since->FormatGeneral() : " since a time that cannot be read");
}

std::map<std::string, Claim> ReadClaims(localdb::Connection& connection) {
  std::map<std::string, Claim> claims;
  auto rows = connection.Query(
      "SELECT tablename, claim_host, claim_pid, claim_time FROM tstables WHERE in_use = 1");
  for (const auto& row : rows) {
    Claim claim;
    claim.table = row[0].ToText();
    if (!row[1].IsNull()) claim.host = row[1].ToText();
    if (!row[2].IsNull()) claim.pid = static_cast<long>(row[2].ToInteger());
    if (!row[3].IsNull()) {
      try {
        claim.since = row[3].ToDateTime();
      } catch (const Error&) {
        // An unreadable time stays unknown.
      }
    }
    claims.emplace(claim.table, std::move(claim));
  }
  return claims;
}

bool ClaimOwnerMayRun(const Claim& claim) {
  if (!claim.named() || !claim.since || claim.host != HostName()) return true;
  return ClaimOwnerAlive(claim.pid, *claim.since);
}

bool ReleaseClaim(localdb::Connection& connection, const Claim& claim) {
  std::string sql =
      "UPDATE tstables SET in_use = 0, claim_host = NULL, claim_pid = NULL, claim_time = NULL "
      "WHERE tablename = ? AND in_use = 1";
  std::vector<Variant> parameters = {claim.table};
  if (claim.named()) {
    sql += " AND claim_host = ? AND claim_pid = ?";
    parameters.push_back(claim.host);
    parameters.push_back(claim.pid);
  } else {
    sql += " AND (claim_host IS NULL OR claim_pid IS NULL)";
  }
  return connection.Execute(sql, parameters) > 0;
}

}  // namespace qor::operations
