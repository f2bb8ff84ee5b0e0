// Changed rows applied through the sqlite3 C API on the database file, in one transaction.
#include <optional>

#include "localdb/native/native.h"
#include "localdb/odbc/data_source.h"
#include "localdb/sqlite/sqlite_database.h"

namespace qor::localdb::native {
namespace {

using sqlite::Database;

class SqliteChanges : public TableChanges {
 public:
  SqliteChanges(const std::filesystem::path& file, ChangeStatements statements)
      : db_(file.string(), SQLITE_OPEN_READWRITE, LockWaitSeconds()),
        s_(std::move(statements)),
        delete_(db_, s_.delete_sql, "TableChanges.Delete"),
        find_(db_, s_.find_sql, "TableChanges.Find"),
        insert_(db_, s_.insert_sql, "TableChanges.Insert"),
        update_(db_, s_.update_sql, "TableChanges.Update") {
    // Taken at once: a transaction that first reads and then wants to write fails, without
    // waiting, when another connection has written in between.
    lock_wait_ = db_.BeginImmediate("TableChanges");
  }

  const std::vector<ColumnInfo>& columns() const override { return s_.columns; }

  long long Delete(std::span<const Variant> key) override {
    BindKey(delete_, s_.delete_key, key);
    return delete_.Run();
  }

  std::optional<std::vector<Variant>> Find(std::span<const Variant> key) override {
    BindKey(find_, s_.find_key, key);
    std::optional<std::vector<Variant>> row;
    if (find_.Step()) row = find_.Row();
    find_.Reset();
    return row;
  }

  void Insert(std::span<const Variant> row) override {
    s_.CheckRow(row, "TableChanges.Insert");
    // Bound as they come, as the ODBC path binds a changed row's values.
    for (std::size_t i = 0; i < row.size(); ++i) insert_.Bind(static_cast<int>(i + 1), row[i]);
    insert_.Run();
  }

  void Update(std::span<const Variant> stored, std::span<const Variant> row) override {
    s_.CheckRow(row, "TableChanges.Update");
    std::size_t n = row.size();
    for (std::size_t i = 0; i < n; ++i) update_.Bind(static_cast<int>(i + 1), row[i]);
    for (std::size_t k = 0; k < s_.primary_key.size(); ++k) {
      std::size_t p = s_.primary_key[k];
      update_.Bind(static_cast<int>(n + k + 1), stored[p]);
    }
    if (update_.Run() == 0) {
      throw Error(kDatabaseError, "TableChanges.Update",
                  "Row cannot be located for updating: it was changed or deleted since it was "
                  "read");
    }
  }

  void Commit(const std::function<void(Executor&)>& finish) override {
    if (finish) {
      sqlite::DatabaseExecutor executor(db_);
      finish(executor);
    }
    db_.Exec("COMMIT", "TableChanges.Commit");
  }

  const char* path_name() const override { return "sqlite3"; }
  double lock_wait_seconds() const override { return lock_wait_; }

 private:
  void BindKey(sqlite::Statement& statement, const std::vector<std::size_t>& positions,
               std::span<const Variant> key) {
    if (key.size() != positions.size()) {
      throw Error(kDatabaseError, "TableChanges",
                  "A key of " + std::to_string(key.size()) + " values for " +
                      std::to_string(positions.size()) + " columns");
    }
    // Compared as they come, as a statement with bound values compares them: a key is
    // looked for, not converted into the column's type.
    for (std::size_t i = 0; i < key.size(); ++i) statement.Bind(static_cast<int>(i + 1), key[i]);
  }

  Database db_;
  ChangeStatements s_;
  sqlite::Statement delete_, find_, insert_, update_;
  double lock_wait_ = 0;
};

}  // namespace

std::unique_ptr<TableChanges> SqliteTableChanges(Connection& connection, const std::string& table,
                                                 const std::vector<std::string>& delete_key,
                                                 const std::vector<std::string>& find_key) {
  std::optional<std::filesystem::path> file = SqliteFileOf(connection);
  if (!file) return nullptr;
  return std::make_unique<SqliteChanges>(
      *file, ChangeStatements(connection, table, delete_key, find_key, false));
}

}  // namespace qor::localdb::native
