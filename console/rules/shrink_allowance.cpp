/*
 * Gathers what the allow-shrink question names and writes the allowance. ReadShrinkFacts checks
 * the name, ensures the guard columns, reads tstables and the local row count, and takes the last
 * refusal; ShrinkQuestion and ShrinkAllowedText turn those facts into text; AllowShrink writes
 * through AllowNextShrink. ReadShrinkFacts and AllowShrink both throw the same never-copied error
 * when tstables has no row for the table.
 */
#include "console/rules/shrink_allowance.h"

#include "common/error.h"
#include "common/text.h"
#include "operations/run_history.h"
#include "operations/table_guards.h"

namespace qor::console {
namespace {

Error NeverCopied(const std::string& table) {
  return Error(kValidationError, "Allow shrink",
               "Table " + table +
                   " has no row in tstables: it was never copied, and no full copy of it is "
                   "refused");
}

// The refusal of the table's last run, when that run was one.
std::string LastRefusal(localdb::Connection& connection, const std::string& table) {
  // Only the most recent run is looked at; an older refusal is not reported once a later run
  // exists.
  const auto runs = operations::RecentRuns(connection, table, 1);
  if (runs.empty() || runs[0].outcome != operations::RunOutcome::kFailed) return "";
  const std::string& failure = runs[0].failure;
  const std::size_t start = failure.find("Full copy of ");
  if (start == std::string::npos || failure.find(" refused: ", start) == std::string::npos) {
    return "";
  }
  // Keeps the text from "Full copy of " up to, but not including, the first semicolon after it, or
  // to the end when there is none, since npos minus start still exceeds the length.
  return failure.substr(start, failure.find(';', start) - start);
}

}  // namespace

ShrinkFacts ReadShrinkFacts(localdb::Connection& connection, std::string_view table) {
  ShrinkFacts facts;
  facts.table = ToLower(table);
  // The name is lowered and checked as an SQL identifier before it is pasted into the COUNT query
  // below.
  if (!IsSqlIdentifier(facts.table)) {
    throw Error(kValidationError, "Allow shrink", "Not a table name: '" + EchoInput(table) + "'");
  }
  operations::EnsureGuardColumns(connection);
  auto row =
      connection.Query("SELECT shrink_allow FROM tstables WHERE tablename = ?", {facts.table});
  if (row.empty()) throw NeverCopied(facts.table);
  // A null shrink_allow reads as not allowed.
  facts.allowed = !row[0][0].IsNull() && row[0][0].ToInteger() == 1;
  facts.rows = connection.Query("SELECT COUNT(*) FROM " + facts.table)[0][0].ToInteger();
  facts.last_refusal = LastRefusal(connection, facts.table);
  return facts;
}

std::string ShrinkQuestion(const ShrinkFacts& facts) {
  std::string text = "Allow the next full copy of " + facts.table + " to replace its " +
                     operations::GroupedNumber(facts.rows) +
                     " rows by however few the ERP lists, even none?";
  if (!facts.last_refusal.empty()) text += "\r\n\r\nIts last run: " + facts.last_refusal + ".";
  text += "\r\n\r\nThe allowance holds for that one copy.";
  return text;
}

std::string ShrinkAllowedText(const ShrinkFacts& facts) {
  return "The next full copy of " + facts.table + " may replace its " +
         operations::GroupedNumber(facts.rows) + " rows by however few the ERP lists.";
}

void AllowShrink(localdb::Connection& connection, std::string_view table) {
  const std::string name = ToLower(table);
  if (!operations::AllowNextShrink(connection, name)) throw NeverCopied(name);
}

}  // namespace qor::console
