/*
 * Writes changed rows of one table inside a transaction of their own. BeginTableChanges refuses a
 * connection that already has an open transaction. It takes the native backend's writer when one
 * exists for the connection and path, and otherwise builds OdbcChanges. OdbcChanges prepares its
 * four statements from native::ChangeStatements once and opens the transaction after them. Every
 * Delete, Find, Insert and Update runs through those statements, and Commit runs the caller's
 * final step on the same connection before committing.
 */
#include "localdb/table_changes.h"

#include <optional>

#include "common/error.h"
#include "localdb/native/native.h"

namespace qor::localdb {
namespace {

// The ODBC path: the statements prepared once on the connection, inside a transaction there.
class OdbcChanges : public TableChanges {
 public:
  OdbcChanges(Connection& connection, const std::string& table, native::ChangeStatements statements)
      : connection_(connection),
        s_(std::move(statements)),
        delete_(connection),
        find_(connection),
        insert_(connection),
        update_(connection) {
    // statements has already been moved into s_, so the SQL is read from s_.
    delete_.Prepare(s_.delete_sql);
    find_.Prepare(s_.find_sql);
    insert_.Prepare(s_.insert_sql);
    update_.Prepare(s_.update_sql);
    // These are the key column types in key order; Update appends them to the column types because
    // it binds the key after the row.
    for (std::size_t p : s_.primary_key) primary_key_types_.push_back(s_.columns[p]);
    // The transaction opens last, so a Prepare that throws leaves no transaction behind.
    transaction_.emplace(connection, table);
  }

  const std::vector<ColumnInfo>& columns() const override { return s_.columns; }

  long long Delete(std::span<const Variant> key) override {
    delete_.Bind(key);
    return delete_.Execute();
  }

  std::optional<std::vector<Variant>> Find(std::span<const Variant> key) override {
    find_.Bind(key);
    find_.Execute();
    std::optional<std::vector<Variant>> row;
    if (find_.Fetch()) row = find_.CurrentRow();
    // Closing the cursor lets find_ run again for the next key; only the first matching row is
    // returned.
    find_.CloseCursor();
    return row;
  }

  void Insert(std::span<const Variant> row) override {
    s_.CheckRow(row, "TableChanges.Insert");
    // The column types go with the row, so text meant for a non-text column binds with that
    // column's driver type.
    insert_.Bind(row, s_.columns);
    insert_.Execute();
  }

  void Update(std::span<const Variant> stored, std::span<const Variant> row) override {
    s_.CheckRow(row, "TableChanges.Update");
    std::vector<Variant> parameters = s_.UpdateParameters(stored, row);
    std::vector<ColumnInfo> types = s_.columns;
    types.insert(types.end(), primary_key_types_.begin(), primary_key_types_.end());
    update_.Bind(parameters, types);
    // Zero rows updated means the row as stored was no longer found.
    if (update_.Execute() == 0) {
      throw Error(kDatabaseError, "TableChanges.Update",
                  "Row cannot be located for updating: it was changed or deleted since it was "
                  "read");
    }
  }

  void Commit(const std::function<void(Executor&)>& finish) override {
    if (finish) finish(connection_);
    transaction_->Commit();
  }

  const char* path_name() const override { return "ODBC"; }

 private:
  Connection& connection_;
  native::ChangeStatements s_;
  std::vector<ColumnInfo> primary_key_types_;
  Statement delete_, find_, insert_, update_;
  std::optional<Transaction> transaction_;
};

}  // namespace

std::unique_ptr<TableChanges> BeginTableChanges(Connection& connection, const std::string& table,
                                                const std::vector<std::string>& delete_key,
                                                const std::vector<std::string>& find_key,
                                                AccessPath path) {
  if (connection.InTransaction()) {
    throw Error(kDatabaseError, "TableChanges",
                "Changed rows own their transaction; the connection already has one open");
  }
  // A null backend, or one that gives no writer, leaves the ODBC path.
  if (const native::Backend* backend = native::BackendFor(connection, path)) {
    if (auto changes = backend->table_changes(connection, table, delete_key, find_key)) {
      return changes;
    }
  }
  return std::make_unique<OdbcChanges>(
      connection, table, native::ChangeStatements(connection, table, delete_key, find_key, false));
}

}  // namespace qor::localdb
