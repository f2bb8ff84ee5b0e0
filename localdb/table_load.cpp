/*
 * Starts a table load on the native path when a backend serves the connection and agrees to take
 * the load, and otherwise on OdbcLoad. OdbcLoad checks the columns, opens its transaction and
 * deletes the replaced rows in its constructor. Added rows then go through a bulk inserter, and
 * Commit flushes it, runs `finish` on the same connection and commits.
 */
#include "localdb/table_load.h"

#include <optional>

#include "common/error.h"
#include "common/text.h"
#include "localdb/bulk_inserter.h"
#include "localdb/native/native.h"

namespace qor::localdb {
namespace {

// The ODBC path: the old rows deleted and the new ones inserted inside one transaction on the
// connection, which holds the table (and on SQLite the database) until it commits.
class OdbcLoad : public TableLoad {
 public:
  OdbcLoad(Connection& connection, const std::string& table,
           const std::vector<std::string>& columns, const std::optional<ReplacedRows>& replaced)
      : connection_(connection) {
    native::NamedColumns(connection, table, columns, "TableLoad");
    std::string remove = native::DeleteReplacedSql(connection.TableColumns(table), table, replaced,
                                                   false, "TableLoad");
    // The column checks and the delete statement come first, so a throw from them leaves the
    // connection outside any transaction.
    transaction_.emplace(connection);
    // Without `replaced` every row goes, so rows_replaced() is known before the first Add.
    if (!replaced) {
      rows_replaced_ = connection.Execute(remove + " WHERE 1=1");
    } else if (!remove.empty()) {
      rows_replaced_ = connection.Execute(remove, replaced->values);
    }
    inserter_ = MakeBulkInserter(connection, table, columns);
  }

  void Add(std::span<const Variant> row) override {
    inserter_->Add(row);
    ++rows_;
  }

  void Commit(const std::function<void(Executor&)>& finish) override {
    // Flushing first means `finish` sees every added row, and a refused row throws before the
    // commit.
    inserter_->Flush();
    if (finish) finish(connection_);
    transaction_->Commit();
  }

  long long rows_added() const override { return rows_; }
  long long rows_replaced() const override { return rows_replaced_; }
  const char* path_name() const override { return "ODBC"; }

 private:
  Connection& connection_;
  std::optional<Transaction> transaction_;
  std::unique_ptr<BulkInserter> inserter_;
  long long rows_ = 0;
  long long rows_replaced_ = -1;
};

}  // namespace

std::unique_ptr<TableLoad> BeginTableLoad(Connection& connection, const std::string& table,
                                          const std::vector<std::string>& columns, AccessPath path,
                                          const std::optional<ReplacedRows>& replaced) {
  if (connection.InTransaction()) {
    throw Error(kDatabaseError, "TableLoad",
                "A table load owns its transaction; the connection already has one open");
  }
  if (const native::Backend* backend = native::BackendFor(connection, path)) {
    // A backend may return no load, and then the ODBC path is used.
    if (auto load = backend->table_load(connection, table, columns, replaced)) return load;
  }
  return std::make_unique<OdbcLoad>(connection, table, columns, replaced);
}

}  // namespace qor::localdb
