// Applying changed rows to one table by key, all or nothing: the changed-data copy's write.
// Every statement is prepared once for the whole set of changes. On the native paths the
// changes run on a session of the load's kind (sqlite3 C API on the database file, libpq), in
// one transaction of their own; otherwise on the connection, inside a transaction there.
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

class TableChanges {
 public:
  // Uncommitted changes are rolled back. Never throws.
  virtual ~TableChanges() = default;

  // Every column of the table, in table order: the order of the rows that Find gives and
  // that Insert and Update take.
  virtual const std::vector<ColumnInfo>& columns() const = 0;

  // Deletes the rows whose delete key columns equal `key` (values in the key's order);
  // returns the rows deleted.
  virtual long long Delete(std::span<const Variant> key) = 0;
  // The first row whose find key columns equal `key`, or nothing.
  virtual std::optional<std::vector<Variant>> Find(std::span<const Variant> key) = 0;
  // Adds a row (a value per column, Null for a column not set).
  virtual void Insert(std::span<const Variant> row) = 0;
  // Writes `row` over the stored row `stored` (as Find gave it), found by its primary key.
  // Raises Error when no row has that key any more.
  virtual void Update(std::span<const Variant> stored, std::span<const Variant> row) = 0;

  // Runs `finish` (when given) on the same session inside the transaction, then commits.
  // REQUIRES: called once, last.
  virtual void Commit(const std::function<void(Executor&)>& finish) = 0;

  virtual const char* path_name() const = 0;
  // Seconds spent waiting for the database's write lock (TableLoad::lock_wait_seconds).
  virtual double lock_wait_seconds() const { return 0; }
};

// Begins changes to `table`. `delete_key` and `find_key` name the columns that Delete and
// Find compare (without regard to case). Values are converted and checked as a table load
// converts them (TableLoad::Add).
// REQUIRES: `connection` is open, outside a transaction, and outlives the changes; the table
// has a primary key. Throws Error when a table or column is unknown.
std::unique_ptr<TableChanges> BeginTableChanges(Connection& connection, const std::string& table,
                                                const std::vector<std::string>& delete_key,
                                                const std::vector<std::string>& find_key,
                                                AccessPath path);

}  // namespace qor::localdb
