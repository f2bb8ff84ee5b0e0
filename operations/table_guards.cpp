/*
 * Reads and writes the copy guards kept in a table's row of tstables: the shrink rule a full copy
 * is checked against, the one-shot shrink allowance and full-copy request, and the reconciliation
 * period with its last time. Every query picks the row by tablename; a missing row reads as the
 * defaults, as no request, or as not due. The flag writers take an Executor so they can run inside
 * a caller's transaction, while AllowNextShrink first adds any missing guard columns through its
 * Connection.
 */
#include "operations/table_guards.h"

#include <cmath>

#include "common/error.h"

namespace qor::operations {
namespace {

// Only exactly 1 sets a flag: Null, 0 and any other number, such as 2, read as unset.
bool IsSet(const Variant& flag) { return !flag.IsNull() && flag.ToInteger() == 1; }

}  // namespace

void EnsureGuardColumns(localdb::Connection& connection) {
  EnsureColumns(connection, "tstables", kGuardColumns);
}

// Cross-multiplying keeps it in whole numbers: with the default 50 percent and 1,204 old rows, 601
// new gives 60,100 < 60,200 and is refused, while 602 gives exactly 60,200 and passes.
bool ShrinkRule::Refuses(long long old_rows, long long new_rows) const {
  if (allowed || old_rows <= floor) return false;
  // In whole numbers: 49 of 100 is below half, 50 is not.
  return new_rows * 100 < old_rows * static_cast<long long>(share_percent);
}

ShrinkRule ReadShrinkRule(localdb::Executor& database, const std::string& row_name) {
  ShrinkRule rule;
  auto rows = database.Query(
      "SELECT shrink_share, shrink_floor, shrink_allow FROM tstables WHERE tablename = ?",
      {row_name});
  if (rows.empty()) return rule;
  // A share outside 0..100 would refuse every copy or none; it reads as the default.
  if (!rows[0][0].IsNull()) {
    const long long share = rows[0][0].ToInteger();
    if (share >= 0 && share <= 100) rule.share_percent = static_cast<int>(share);
  }
  // A negative floor is ignored, leaving the default 100.
  if (!rows[0][1].IsNull() && rows[0][1].ToInteger() >= 0) rule.floor = rows[0][1].ToInteger();
  rule.allowed = IsSet(rows[0][2]);
  return rule;
}

// Works on the magnitude and puts the sign back after: a comma goes before each digit whose count
// of digits after it is a multiple of three, so in "1204" the "2" has three after it and the
// result is "1,204".
std::string GroupedNumber(long long value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return value < 0 ? "-" + grouped : grouped;
}

std::string ShrinkRefusalText(std::string_view table, long long new_rows, long long old_rows) {
  return "Full copy of " + std::string(table) + " refused: " + GroupedNumber(new_rows) +
         (new_rows == 1 ? " row" : " rows") + " would replace " + GroupedNumber(old_rows);
}

// A row whose two flags are already 0 or Null matches nothing, so nothing is written for it.
void EndFullCopyFlags(localdb::Executor& database, const std::string& row_name) {
  database.Execute(
      "UPDATE tstables SET shrink_allow = 0, full_next = 0 WHERE tablename = ? AND "
      "(shrink_allow <> 0 OR full_next <> 0)",
      {row_name});
}

// Columns are ensured first, since the console may meet a database that lacks them; a count above
// zero means the row exists.
bool AllowNextShrink(localdb::Connection& connection, const std::string& row_name) {
  EnsureGuardColumns(connection);
  return connection.Execute("UPDATE tstables SET shrink_allow = 1 WHERE tablename = ?",
                            {row_name}) > 0;
}

bool FullCopyAsked(localdb::Executor& database, const std::string& row_name) {
  auto rows = database.Query("SELECT full_next FROM tstables WHERE tablename = ?", {row_name});
  return !rows.empty() && IsSet(rows[0][0]);
}

void AskFullCopy(localdb::Executor& database, const std::string& row_name) {
  database.Execute("UPDATE tstables SET full_next = 1 WHERE tablename = ?", {row_name});
}

ReconcileTurn ReconciliationDue(localdb::Executor& database, const std::string& row_name,
                                const DateTime& now) {
  auto rows = database.Query("SELECT recon_hours, recon_time FROM tstables WHERE tablename = ?",
                             {row_name});
  if (rows.empty()) return ReconcileTurn::kNotDue;
  // A Null period reads as 24 hours; zero, a negative and NaN all fail `hours > 0` and mean never.
  const double hours = rows[0][0].IsNull() ? kDefaultReconcileHours : rows[0][0].ToDouble();
  if (!(hours > 0)) return ReconcileTurn::kNotDue;
  if (rows[0][1].IsNull()) return ReconcileTurn::kFirst;
  // The period is rounded to whole seconds: 0.5 hours is 1800, so a table last reconciled 1800
  // seconds before `now` is due and one 1799 seconds before is not.
  const auto period = static_cast<std::int64_t>(std::llround(hours * 3600));
  return rows[0][1].ToDateTime().AddSeconds(period) <= now ? ReconcileTurn::kDue
                                                           : ReconcileTurn::kNotDue;
}

void StampReconciliation(localdb::Executor& database, const std::string& row_name,
                         const DateTime& when) {
  database.Execute("UPDATE tstables SET recon_time = ? WHERE tablename = ?", {when, row_name});
}

}  // namespace qor::operations
