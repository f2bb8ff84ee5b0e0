// The SQLite table load: rows into a staging database of the load's own, then one short
// transaction on the database file that replaces the table's rows.
#include <optional>

#include "common/text.h"
#include "localdb/bulk_inserter.h"
#include "localdb/native/native.h"
#include "localdb/odbc/data_source.h"
#include "localdb/sqlite/sqlite_database.h"
#include "localdb/sqlite/sqlite_staging.h"

namespace qor::localdb::native {
namespace {

using sqlite::Database;
using sqlite::EnsureWriteAheadLog;
using sqlite::OpenStaging;

// Rows go first into the private staging database's own table, inside one transaction begun by the
// constructor; Commit then holds the local database's write lock only to delete the replaced rows,
// copy the staged ones into the attached "dest" and run `finish`.
class SqliteLoad : public TableLoad {
 public:
  SqliteLoad(std::unique_ptr<Database> db, const std::string& table,
             std::vector<ColumnInfo> columns, const std::vector<ColumnInfo>& all_columns,
             const std::optional<ReplacedRows>& replaced)
      : db_(std::move(db)), columns_(std::move(columns)) {
    EnsureWriteAheadLog(*db_);
    table_ = sqlite::StageTableOf(*db_, table);
    remove_ =
        DeleteReplacedSql(all_columns, "dest." + QuoteName(table_), replaced, false, "TableLoad");
    if (replaced) replaced_values_ = replaced->values;
    // Values are converted as the ODBC path's inserter for these columns converts them.
    bool as_arrays = InsertsAsArrays(Dialect::kSqlite, columns_);
    std::string names, marks;
    for (const ColumnInfo& c : columns_) {
      names += (names.empty() ? "" : ", ") + QuoteName(c.name);
      marks += marks.empty() ? "?" : ", ?";
      stored_as_.push_back(as_arrays ? StoredAsOf(c) : StoredAs::kAsGiven);
    }
    insert_.emplace(
        *db_, "INSERT INTO main." + QuoteName(table_) + " (" + names + ") VALUES (" + marks + ")",
        "TableLoad.Add");
    // Without this, each Add's insert would commit on its own.
    db_->Exec("BEGIN", "TableLoad");
  }

  void Add(std::span<const Variant> row) override {
    // A row of 3 values for a 4-column load throws here, before any parameter is bound.
    if (row.size() != columns_.size()) {
      throw Error(kDatabaseError, "TableLoad.Add",
                  "A row of " + std::to_string(row.size()) + " values for " +
                      std::to_string(columns_.size()) + " columns of " + table_);
    }
    for (std::size_t i = 0; i < row.size(); ++i) {
      CheckValueFits(columns_[i], row[i], "TableLoad.Add");
      // Every Add rebinds each parameter before Run, so text bound in place from an earlier row is
      // never read again.
      insert_->Bind(static_cast<int>(i + 1), row[i], stored_as_[i]);
    }
    insert_->Run();
    ++rows_;
  }

  void Commit(const std::function<void(Executor&)>& finish) override {
    // Commit ends the load's use of the staging insert: its statement is finalized here.
    insert_.reset();
    // The staged rows are committed before the write lock is taken, so the wait for that lock
    // never holds them open.
    db_->Exec("COMMIT", "TableLoad.Commit");
    // The one step that holds the local database's write lock.
    lock_wait_ = db_->BeginImmediate("TableLoad.Commit");
    std::string target = "dest." + QuoteName(table_);
    // Only a load with replaced rows has a delete statement; its values were copied in the
    // constructor.
    if (!remove_.empty()) {
      sqlite::Statement remove(*db_, remove_, "TableLoad.Commit");
      remove.Bind(replaced_values_);
      rows_replaced_ = remove.Run();
    }
    db_->Exec("INSERT INTO " + target + " SELECT * FROM main." + QuoteName(table_),
              "TableLoad.Commit");
    // `finish` runs inside the same immediate transaction, so its changes commit with the copied
    // rows, and if it throws, closing the connection rolls all of them back.
    if (finish) {
      sqlite::DatabaseExecutor executor(*db_);
      finish(executor);
    }
    db_->Exec("COMMIT", "TableLoad.Commit");
  }

  long long rows_added() const override { return rows_; }
  long long rows_replaced() const override { return rows_replaced_; }
  const char* path_name() const override { return "sqlite3"; }
  double lock_wait_seconds() const override { return lock_wait_; }

 private:
  std::unique_ptr<Database> db_;
  std::string table_;  // as the database spells it
  std::vector<ColumnInfo> columns_;
  std::vector<StoredAs> stored_as_;
  std::optional<sqlite::Statement> insert_;
  // The statement that removes the rows the load replaces, and its values.
  std::string remove_;
  std::vector<Variant> replaced_values_;
  long long rows_ = 0;
  // Stays -1 when no delete statement ran.
  long long rows_replaced_ = -1;
  double lock_wait_ = 0;
};

}  // namespace

// Gives nullptr when the connection has no SQLite file, leaving the load to another path.
std::unique_ptr<TableLoad> SqliteTableLoad(Connection& connection, const std::string& table,
                                           const std::vector<std::string>& columns,
                                           const std::optional<ReplacedRows>& replaced) {
  std::optional<std::filesystem::path> file = SqliteFileOf(connection);
  if (!file) return nullptr;
  std::vector<ColumnInfo> named = NamedColumns(connection, table, columns, "TableLoad");
  // The named columns shape the insert; all of the table's columns go to the statement that
  // deletes replaced rows.
  return std::make_unique<SqliteLoad>(OpenStaging(*file, SqliteSynchronousOf(connection)), table,
                                      std::move(named), connection.TableColumns(table), replaced);
}

}  // namespace qor::localdb::native
