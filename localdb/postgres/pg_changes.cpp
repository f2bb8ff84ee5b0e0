// Changed rows applied through libpq in one transaction: the row statements prepared once,
// the key look-ups with their values typed as psqlODBC types them.
#include <optional>

#include "localdb/native/native.h"
#include "localdb/postgres/pg_session.h"

namespace qor::localdb::native {
namespace {

using postgres::Parameters;
using postgres::Result;
using postgres::Session;

// Holds one libpq session whose transaction runs from construction to Commit. Inserts and updates
// run prepared statements bound to the column types, while delete and find send their statement
// text with each call.
class PostgresChanges : public TableChanges {
 public:
  PostgresChanges(const PostgresTarget& target, ChangeStatements statements)
      : session_(target), s_(std::move(statements)) {
    // Computed once, in column order, so that Insert and Update can type each value by its
    // position.
    for (const ColumnInfo& c : s_.columns) stored_as_.push_back(StoredAsOf(c));
    // BEGIN comes before everything else, so every later statement, including Commit's `finish`,
    // runs in this one transaction.
    session_.Exec("BEGIN", "TableChanges");
    Prepare("qor_insert", s_.insert_sql);
    Prepare("qor_update", s_.update_sql);
  }

  ~PostgresChanges() override = default;  // the server rolls back what was not committed

  const std::vector<ColumnInfo>& columns() const override { return s_.columns; }

  long long Delete(std::span<const Variant> key) override {
    Parameters& p = Keyed(key, s_.delete_key);
    return postgres::AffectedRows(
        session_.ExecParams(s_.delete_sql, p, "TableChanges.Delete").get());
  }

  std::optional<std::vector<Variant>> Find(std::span<const Variant> key) override {
    Parameters& p = Keyed(key, s_.find_key);
    Result result = session_.ExecParams(s_.find_sql, p, "TableChanges.Find");
    // Only the first row is read when more than one row matches.
    if (PQntuples(result.get()) == 0) return std::nullopt;
    std::vector<Variant> row;
    for (int c = 0; c < PQnfields(result.get()); ++c) {
      row.push_back(postgres::FieldValue(result.get(), 0, c));
    }
    return row;
  }

  void Insert(std::span<const Variant> row) override {
    // Checked before binding, so a row of the wrong width never indexes past stored_as_.
    s_.CheckRow(row, "TableChanges.Insert");
    parameters_.Clear();
    for (std::size_t i = 0; i < row.size(); ++i) parameters_.Add(row[i], stored_as_[i]);
    RunPrepared("qor_insert", "TableChanges.Insert");
  }

  void Update(std::span<const Variant> stored, std::span<const Variant> row) override {
    s_.CheckRow(row, "TableChanges.Update");
    parameters_.Clear();
    for (std::size_t i = 0; i < row.size(); ++i) parameters_.Add(row[i], stored_as_[i]);
    // These bind after the SET values, matching update_sql's markers; they are typed by their own
    // columns.
    for (std::size_t p : s_.primary_key) parameters_.Add(stored[p], stored_as_[p]);
    // No row affected means the stored key no longer matches any row.
    if (RunPrepared("qor_update", "TableChanges.Update") == 0) {
      throw Error(kDatabaseError, "TableChanges.Update",
                  "Row cannot be located for updating: it was changed or deleted since it was "
                  "read");
    }
  }

  void Commit(const std::function<void(Executor&)>& finish) override {
    if (finish) {
      // finish runs on the same session before COMMIT, so its statements commit or fail together
      // with the rows.
      postgres::SessionExecutor executor(session_);
      finish(executor);
    }
    session_.Exec("COMMIT", "TableChanges.Commit");
  }

  const char* path_name() const override { return "libpq"; }

 private:
  void Prepare(const char* name, const std::string& sql) {
    session_.Check(PQprepare(session_.get(), name, sql.c_str(), 0, nullptr), "TableChanges");
  }

  long long RunPrepared(const char* name, const char* source) {
    // Null lengths and formats make libpq send every parameter as text, and the final 0 asks for
    // text results.
    Result result = session_.Check(PQexecPrepared(session_.get(), name, parameters_.size(),
                                                  parameters_.values(), nullptr, nullptr, 0),
                                   source);
    return postgres::AffectedRows(result.get());
  }

  // Key values typed by their own kind: a key is looked for as it comes, not converted.
  Parameters& Keyed(std::span<const Variant> key, const std::vector<std::size_t>& positions) {
    if (key.size() != positions.size()) {
      throw Error(kDatabaseError, "TableChanges",
                  "A key of " + std::to_string(key.size()) + " values for " +
                      std::to_string(positions.size()) + " columns");
    }
    parameters_.Clear();
    for (const Variant& v : key) parameters_.Add(v);
    return parameters_;
  }

  Session session_;
  ChangeStatements s_;
  std::vector<StoredAs> stored_as_;
  // Reused by every call; the reference Keyed returns is valid only until the next call fills it
  // again.
  Parameters parameters_;
};

}  // namespace

std::unique_ptr<TableChanges> PostgresTableChanges(Connection& connection, const std::string& table,
                                                   const std::vector<std::string>& delete_key,
                                                   const std::vector<std::string>& find_key) {
  std::optional<PostgresTarget> target = PostgresTargetOf(connection);
  // Null hands the work to the ODBC path.
  if (!target) return nullptr;
  // numbered is true because libpq takes "$1".. markers.
  return std::make_unique<PostgresChanges>(
      *target, ChangeStatements(connection, table, delete_key, find_key, true));
}

}  // namespace qor::localdb::native
