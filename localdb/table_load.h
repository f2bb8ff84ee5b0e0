// Replacing every row of one table, all or nothing: the full copy's write.
//
// A load runs on a session of its own where the driver allows (AccessPath::kNative), and owns
// its whole transaction there: a native load cannot join a transaction open on an ODBC
// connection (SQLite would report the database busy, and a PostgreSQL COPY on another session
// would escape that transaction's rollback). The paths:
//   - SQLite3 ODBC driver: the rows go into a staging database of the load's own (a temporary
//     file that goes with the session, even when the process is killed); Commit then replaces
//     the table's rows in one short transaction on the database file. A long load therefore
//     holds the database's write lock only for that last step, and readers of the database
//     (which runs in WAL mode) neither wait nor see a half-loaded table.
//   - psqlODBC: COPY ... FROM STDIN on a libpq session, inside one transaction that deleted the
//     old rows first; it blocks only writers of that table.
//   - any other driver, or AccessPath::kOdbc: the connection's bulk inserter inside a
//     transaction on the connection.
// Values are stored as the ODBC path stores them, and read back through ODBC alike.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/variant.h"
#include "localdb/access_path.h"
#include "localdb/connection.h"
#include "localdb/executor.h"

namespace qor::localdb {

class TableLoad {
 public:
  // An uncommitted load is abandoned: the table keeps its rows. Never throws.
  virtual ~TableLoad() = default;

  // One row: a value per column, in the order the load was begun with. Text longer than its
  // column holds is refused (SQLSTATE 22001), never cut; a value that the column's type cannot
  // take raises Error. A row that fails leaves the load unusable: abandon it.
  virtual void Add(std::span<const Variant> row) = 0;

  // Replaces the table's rows with the rows added, runs `finish` (when given) on the load's
  // session inside the same transaction, and commits. An error of `finish` abandons the load
  // like any other; `finish` that must not undo the rows catches its own.
  // REQUIRES: called once; no Add after it.
  virtual void Commit(const std::function<void(Executor&)>& finish) = 0;

  virtual long long rows_added() const = 0;
  // The rows of the table that the load replaces, counted as it deletes them: known inside
  // Commit from the moment `finish` runs (earlier on some paths), -1 before.
  virtual long long rows_replaced() const = 0;
  // "sqlite3", "libpq" or "ODBC": the path the load takes, for logs and benchmarks.
  virtual const char* path_name() const = 0;
  // Seconds that the load waited for the database's write lock, which other sessions held (0
  // where the path waits at no moment of its own: on PostgreSQL, and on the ODBC path, whose
  // statements wait inside the driver).
  virtual double lock_wait_seconds() const { return 0; }
};

// Which rows of the table a load replaces: those whose `column` holds one of `values` (compared
// as a statement with bound values compares them); every other row stays. No values: no row is
// replaced, the load's rows are added.
struct ReplacedRows {
  std::string column;
  std::vector<Variant> values;
};

// Begins a load of `columns` of `table` on the connection's database. The old rows stay
// visible to every other session until Commit. With `replaced`, only the rows it names are
// replaced; without, every row.
// REQUIRES: `connection` is open, outside a transaction, and outlives the load; `columns` are
// columns of `table` (names without regard to case). Throws Error when the table or a column is
// unknown or the database cannot be reached.
std::unique_ptr<TableLoad> BeginTableLoad(Connection& connection, const std::string& table,
                                          const std::vector<std::string>& columns, AccessPath path,
                                          const std::optional<ReplacedRows>& replaced = {});

}  // namespace qor::localdb
