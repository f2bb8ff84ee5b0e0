#include "operations/claims.h"

#include <cstdlib>

#include "common/error.h"
#include "common/text.h"
#include "operations/process_owner.h"
#include "operations/table_columns.h"

namespace qor::operations {

std::string Claim::Owner() const {
  if (!named()) return "a claim that names no owner";
  std::string owner = "process " + std::to_string(pid) + " on " + host;
  return owner + (since ? " since " + since->FormatGeneral() : " since a time that cannot be read");
}

int ClaimLeaseSeconds() {
  return static_cast<int>(WholeNumberFromEnvironment(kClaimLeaseVariable, 3, 86400)
                              .value_or(kDefaultClaimLeaseSeconds));
}

std::string SessionName(std::string_view program, std::string_view host, long pid) {
  std::string name = std::string(program) + " " + std::to_string(pid) + "@" + std::string(host);
  // The server keeps 63 bytes; cut at a character's start, as the server would keep it whole.
  if (name.size() > 63) {
    std::size_t cut = 63;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name;
}

void NameSessions(std::string_view program) {
  // libpq reads it for every session it opens: the native sessions and the ODBC driver's.
  setenv("PGAPPNAME", SessionName(program, HostName(), ProcessId()).c_str(), 1);
}

void EnsureClaimColumns(localdb::Connection& connection) {
  static constexpr AddedColumn kColumns[] = {{"claim_lease", "timestamp with time zone"},
                                             {"claim_token", "bigint"}};
  EnsureColumns(connection, "tstables", kColumns);
}

namespace {

// The claim of a row read with ClaimColumns.
Claim FromRow(const std::vector<Variant>& row, bool leases) {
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
  if (!row[4].IsNull()) claim.token = row[4].ToInteger();
  if (leases && !row[5].IsNull()) claim.lease_age = row[5].ToDouble();
  return claim;
}

// The columns that FromRow reads, then in_use.
std::string ClaimColumns(bool leases) {
  return std::string("tablename, claim_host, claim_pid, claim_time, claim_token") +
         (leases ? ", EXTRACT(EPOCH FROM (CURRENT_TIMESTAMP - claim_lease))" : "");
}

}  // namespace

std::map<std::string, Claim> ReadClaims(localdb::Connection& connection) {
  // A console may be the first program of this version on a database made by an earlier one.
  EnsureClaimColumns(connection);
  std::map<std::string, Claim> claims;
  const bool leases = connection.dialect() == localdb::Dialect::kPostgres;
  auto rows =
      connection.Query("SELECT " + ClaimColumns(leases) + " FROM tstables WHERE in_use = 1");
  for (const auto& row : rows) {
    Claim claim = FromRow(row, leases);
    claims.emplace(claim.table, std::move(claim));
  }
  return claims;
}

ClaimRowState ReadClaimRow(localdb::Connection& connection, const std::string& table,
                           Claim* claim) {
  const bool leases = connection.dialect() == localdb::Dialect::kPostgres;
  auto rows = connection.Query(
      "SELECT " + ClaimColumns(leases) + ", in_use FROM tstables WHERE tablename = ?", {table});
  if (rows.empty()) return ClaimRowState::kMissing;
  const Variant& in_use = rows[0].back();
  if (in_use.IsNull() || in_use.ToInteger() != 1) return ClaimRowState::kFree;
  *claim = FromRow(rows[0], leases);
  return ClaimRowState::kHeld;
}

bool ClaimOwnerMayRun(const Claim& claim) {
  if (!claim.named() || !claim.since || claim.host != HostName()) return true;
  return ClaimOwnerAlive(claim.pid, *claim.since);
}

bool ReleaseClaim(localdb::Connection& connection, const Claim& claim) {
  std::string sql =
      "UPDATE tstables SET in_use = 0, claim_host = NULL, claim_pid = NULL, claim_time = NULL, "
      "claim_lease = NULL WHERE tablename = ? AND in_use = 1";
  std::vector<Variant> parameters = {claim.table};
  if (claim.named()) {
    // The same claim as read: a take-over since then made another.
    sql += " AND claim_host = ? AND claim_pid = ? AND COALESCE(claim_token, 0) = ?";
    parameters.push_back(claim.host);
    parameters.push_back(claim.pid);
    parameters.push_back(claim.token);
  } else {
    sql += " AND (claim_host IS NULL OR claim_pid IS NULL)";
  }
  return connection.Execute(sql, parameters) > 0;
}

}  // namespace qor::operations
