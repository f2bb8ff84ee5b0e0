// The guards of a table's copies, kept in its row of tstables beside its sync settings:
//   - the shrink guard refuses a full copy that would replace the table's rows by far fewer
//     (an ERP table that came back empty must not empty the copy); the operator allows the
//     next full copy once;
//   - the reconciliation compares, now and then after a changed-data copy, the ERP's rows
//     with the local table's and, when they differ, makes the table's next run a full copy.
// The worker reads and writes them; the console allows a shrink.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/date_time.h"
#include "localdb/connection.h"
#include "localdb/executor.h"
#include "operations/table_columns.h"

namespace qor::operations {

// The defaults of a row that does not say otherwise (a Null reads as its default).
inline constexpr int kDefaultShrinkSharePercent = 50;
inline constexpr long long kDefaultShrinkFloor = 100;
inline constexpr double kDefaultReconcileHours = 24;

// The columns at the end of tstables in sql/local_database.sql (a test holds the two together),
// added to a database made by an earlier version by EnsureGuardColumns:
//   shrink_share  the share of the old rows, in percent, below which a full copy is refused
//   shrink_floor  the old rows up to which every full copy passes
//   shrink_allow  1: the next full copy passes whatever its count (used up by it)
//   recon_hours   the hours between two reconciliations of the table (0: never)
//   recon_time    when the table was last reconciled
//   full_next     1: the next run is a full copy whatever the method (cleared by it)
inline constexpr AddedColumn kGuardColumns[] = {
    {"shrink_share", "smallint DEFAULT 50"},
    {"shrink_floor", "integer DEFAULT 100"},
    {"shrink_allow", "smallint DEFAULT 0"},
    {"recon_hours", "double precision DEFAULT 24"},
    {"recon_time", "timestamp"},
    {"full_next", "smallint DEFAULT 0"},
};

// Adds the columns that tstables lacks. Throws Error when one cannot be added.
void EnsureGuardColumns(localdb::Connection& connection);

// The shrink guard of one table.
struct ShrinkRule {
  int share_percent = kDefaultShrinkSharePercent;
  long long floor = kDefaultShrinkFloor;
  bool allowed = false;

  // Whether a full copy of `new_rows` may not replace `old_rows`: the old ones are more than
  // the floor and the new ones fewer than the share of them, and no allowance stands.
  bool Refuses(long long old_rows, long long new_rows) const;
};

// The rule in the row of `row_name` (the defaults when there is none). Throws Error.
ShrinkRule ReadShrinkRule(localdb::Executor& database, const std::string& row_name);

// "Full copy of TABLE refused: 0 rows would replace 1,204".
std::string ShrinkRefusalText(std::string_view table, long long new_rows, long long old_rows);
// 1204 as "1,204".
std::string GroupedNumber(long long value);

// What a full copy that ran to its end leaves behind: the allowance used up, a full copy that
// the reconciliation asked for done. Through `database`, so that it can be part of the copy's
// transaction. Throws Error.
void EndFullCopyFlags(localdb::Executor& database, const std::string& row_name);

// The operator's allowance of the next full copy of `row_name`. Returns false when tstables
// has no such row. Throws Error.
bool AllowNextShrink(localdb::Connection& connection, const std::string& row_name);

// Whether the reconciliation asked for a full copy of the table.
bool FullCopyAsked(localdb::Executor& database, const std::string& row_name);
// Asks for one, by the one-shot flag.
void AskFullCopy(localdb::Executor& database, const std::string& row_name);

// Whether the table is due for a reconciliation at `now`: kDue when its period is above 0 and
// its last one at least that long ago; kFirst when it was never reconciled (its period then
// starts: a database of an earlier version does not reconcile every table at once).
enum class ReconcileTurn { kNotDue, kFirst, kDue };
ReconcileTurn ReconciliationDue(localdb::Executor& database, const std::string& row_name,
                                const DateTime& now);
void StampReconciliation(localdb::Executor& database, const std::string& row_name,
                         const DateTime& when);

}  // namespace qor::operations
