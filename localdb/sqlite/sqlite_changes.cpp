// Changed rows applied through the sqlite3 C API: gathered in a staging database of their own,
// then written to the table in one short transaction, as a table load's rows are.
//
// A changed-data copy reads the ERP's changes while it finds and writes rows; holding the
// local database's write lock all that time would make every other copy of the database wait
// for it. So the changes go to a staging copy of the table: the rows they write are staged
// there, and the stored rows they replace or delete are noted by key. The table itself is only
// read (through a connection of its own, which holds no lock between reads) until Commit, which
// takes the write lock, deletes the noted rows, adds the staged ones and commits. The table is
// the copy's own meanwhile (its claim in tstables keeps other copies of it away), so what the
// changes read stays what Commit writes over.
#include <optional>

#include "common/text.h"
#include "localdb/native/native.h"
#include "localdb/odbc/data_source.h"
#include "localdb/sqlite/sqlite_database.h"
#include "localdb/sqlite/sqlite_staging.h"

namespace qor::localdb::native {
namespace {

using sqlite::Database;
using sqlite::Statement;

// "WHERE a = ? AND b = ?" over the columns at `positions`, the table named by `table`.
std::string Where(const std::vector<ColumnInfo>& columns, const std::vector<std::size_t>& positions,
                  const char* compare) {
  std::string where;
  for (std::size_t p : positions) {
    where += where.empty() ? " WHERE " : " AND ";
    where += QuoteName(columns[p].name) + compare + "?";
  }
  return where;
}

class SqliteChanges : public TableChanges {
 public:
  SqliteChanges(const std::filesystem::path& file, const std::string& synchronous,
                const std::string& table, ChangeStatements statements)
      : s_(std::move(statements)),
        db_(sqlite::OpenStaging(file, synchronous)),
        table_(sqlite::StageTableOf(*db_, table)),
        read_(file.string(), SQLITE_OPEN_READONLY, LockWaitSeconds()) {
    // The keys of the stored rows that the changes delete or replace, kept exactly as stored:
    // columns without a type take each value as it comes.
    std::string keys, marks, key_list;
    for (std::size_t k = 0; k < s_.primary_key.size(); ++k) {
      std::string name = "k" + std::to_string(k);
      keys += (k ? ", " : "") + name;
      marks += k ? ", ?" : "?";
      key_list += (k ? ", " : "") + QuoteName(s_.columns[s_.primary_key[k]].name);
    }
    db_->Exec("CREATE TABLE main.qor_gone (" + keys + ", PRIMARY KEY (" + keys + "))",
              "TableChanges");
    std::string gone_where;
    for (std::size_t k = 0; k < s_.primary_key.size(); ++k) {
      gone_where += (k ? " AND k" : " WHERE k") + std::to_string(k) + " IS ?";
    }
    std::string names;
    for (const ColumnInfo& c : s_.columns) names += (names.empty() ? "" : ", ") + QuoteName(c.name);
    const std::string staged = "main." + QuoteName(table_);
    const std::string stored = QuoteName(table_);
    gone_has_.emplace(*db_, "SELECT 1 FROM main.qor_gone" + gone_where, "TableChanges.Find");
    gone_add_.emplace(*db_, "INSERT OR IGNORE INTO main.qor_gone VALUES (" + marks + ")",
                      "TableChanges");
    staged_find_.emplace(
        *db_, "SELECT " + names + " FROM " + staged + Where(s_.columns, s_.find_key, " = "),
        "TableChanges.Find");
    stored_find_.emplace(
        read_, "SELECT " + names + " FROM " + stored + Where(s_.columns, s_.find_key, " = "),
        "TableChanges.Find");
    staged_delete_.emplace(*db_, "DELETE FROM " + staged + Where(s_.columns, s_.delete_key, " = "),
                           "TableChanges.Delete");
    stored_delete_.emplace(
        read_, "SELECT " + names + " FROM " + stored + Where(s_.columns, s_.delete_key, " = "),
        "TableChanges.Delete");
    stored_by_key_.emplace(
        read_, "SELECT " + names + " FROM " + stored + Where(s_.columns, s_.primary_key, " = "),
        "TableChanges");
    std::string values, sets;
    for (std::size_t i = 0; i < s_.columns.size(); ++i) {
      values += i ? ", ?" : "?";
      sets += (i ? ", " : "") + QuoteName(s_.columns[i].name) + " = ?";
    }
    staged_insert_.emplace(*db_,
                           "INSERT INTO " + staged + " (" + names + ") VALUES (" + values + ")",
                           "TableChanges.Insert");
    staged_update_.emplace(
        *db_, "UPDATE " + staged + " SET " + sets + Where(s_.columns, s_.primary_key, " = "),
        "TableChanges.Update");
    apply_delete_ = "DELETE FROM dest." + QuoteName(table_) + " WHERE (" + key_list +
                    ") IN (SELECT " + keys + " FROM main.qor_gone)";
    apply_insert_ = "INSERT INTO dest." + QuoteName(table_) + " SELECT * FROM " + staged;
    // The staging database's writes, in one transaction that never touches the table.
    db_->Exec("BEGIN", "TableChanges");
  }

  const std::vector<ColumnInfo>& columns() const override { return s_.columns; }

  long long Delete(std::span<const Variant> key) override {
    BindKey(*staged_delete_, s_.delete_key, key);
    long long deleted = staged_delete_->Run();
    BindKey(*stored_delete_, s_.delete_key, key);
    while (stored_delete_->Step()) deleted += NoteGone(*stored_delete_);
    stored_delete_->Reset();
    return deleted;
  }

  std::optional<std::vector<Variant>> Find(std::span<const Variant> key) override {
    std::optional<std::vector<Variant>> row;
    BindKey(*staged_find_, s_.find_key, key);
    if (staged_find_->Step()) row = staged_find_->Row();
    staged_find_->Reset();
    if (row) return row;
    BindKey(*stored_find_, s_.find_key, key);
    while (!row && stored_find_->Step()) {
      if (!IsGone(*stored_find_)) row = stored_find_->Row();
    }
    stored_find_->Reset();
    return row;
  }

  void Insert(std::span<const Variant> row) override {
    s_.CheckRow(row, "TableChanges.Insert");
    StageRefusedKey(row);
    // Bound as they come, as the ODBC path binds a changed row's values.
    for (std::size_t i = 0; i < row.size(); ++i)
      staged_insert_->Bind(static_cast<int>(i + 1), row[i]);
    staged_insert_->Run();
  }

  void Update(std::span<const Variant> stored, std::span<const Variant> row) override {
    s_.CheckRow(row, "TableChanges.Update");
    bool same_key = true;
    for (std::size_t p : s_.primary_key) same_key = same_key && stored[p] == row[p];
    // A row given another key that a stored row holds fails as the table's update fails.
    if (!same_key) StageRefusedKey(row);
    std::size_t n = row.size();
    for (std::size_t i = 0; i < n; ++i) staged_update_->Bind(static_cast<int>(i + 1), row[i]);
    for (std::size_t k = 0; k < s_.primary_key.size(); ++k) {
      staged_update_->Bind(static_cast<int>(n + k + 1), stored[s_.primary_key[k]]);
    }
    if (staged_update_->Run() > 0) return;
    // A stored row: noted as replaced, and its new values staged.
    BindPrimaryKey(*stored_by_key_, stored);
    bool found = false;
    while (!found && stored_by_key_->Step()) {
      if (IsGone(*stored_by_key_)) continue;
      NoteGone(*stored_by_key_);
      found = true;
    }
    stored_by_key_->Reset();
    if (!found) {
      throw Error(kDatabaseError, "TableChanges.Update",
                  "Row cannot be located for updating: it was changed or deleted since it was "
                  "read");
    }
    Insert(row);
  }

  void Commit(const std::function<void(Executor&)>& finish) override {
    db_->Exec("COMMIT", "TableChanges.Commit");
    // The one step that holds the local database's write lock.
    lock_wait_ = db_->BeginImmediate("TableChanges.Commit");
    db_->Exec(apply_delete_, "TableChanges.Commit");
    db_->Exec(apply_insert_, "TableChanges.Commit");
    if (finish) {
      sqlite::DatabaseExecutor executor(*db_);
      finish(executor);
    }
    db_->Exec("COMMIT", "TableChanges.Commit");
  }

  const char* path_name() const override { return "sqlite3"; }
  double lock_wait_seconds() const override { return lock_wait_; }

 private:
  void BindKey(Statement& statement, const std::vector<std::size_t>& positions,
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

  void BindPrimaryKey(Statement& statement, std::span<const Variant> row) {
    for (std::size_t k = 0; k < s_.primary_key.size(); ++k) {
      statement.Bind(static_cast<int>(k + 1), row[s_.primary_key[k]]);
    }
  }

  // Whether the stored row that `read` stands on has been deleted or replaced by the changes.
  bool IsGone(Statement& read) {
    for (std::size_t k = 0; k < s_.primary_key.size(); ++k) {
      gone_has_->BindColumnOf(static_cast<int>(k + 1), read, static_cast<int>(s_.primary_key[k]));
    }
    bool gone = gone_has_->Step();
    gone_has_->Reset();
    return gone;
  }

  // Notes the stored row that `read` stands on as deleted or replaced; 1 when it was not yet.
  long long NoteGone(Statement& read) {
    for (std::size_t k = 0; k < s_.primary_key.size(); ++k) {
      gone_add_->BindColumnOf(static_cast<int>(k + 1), read, static_cast<int>(s_.primary_key[k]));
    }
    return gone_add_->Run();
  }

  // The table refuses a row whose key a stored row still holds. That stored row is staged too,
  // so that the staging table, which has the table's own definition, refuses the row with the
  // table's own error.
  void StageRefusedKey(std::span<const Variant> row) {
    BindPrimaryKey(*stored_by_key_, row);
    while (stored_by_key_->Step()) {
      if (IsGone(*stored_by_key_)) continue;
      NoteGone(*stored_by_key_);
      for (std::size_t i = 0; i < s_.columns.size(); ++i) {
        staged_insert_->BindColumnOf(static_cast<int>(i + 1), *stored_by_key_, static_cast<int>(i));
      }
      staged_insert_->Run();
    }
    stored_by_key_->Reset();
  }

  ChangeStatements s_;
  std::unique_ptr<Database> db_;  // the staging database, with the local one attached as dest
  std::string table_;             // as the database spells it
  Database read_;                 // the local database, read only
  std::optional<Statement> gone_has_, gone_add_, staged_find_, stored_find_, staged_delete_,
      stored_delete_, stored_by_key_, staged_insert_, staged_update_;
  std::string apply_delete_, apply_insert_;
  double lock_wait_ = 0;
};

}  // namespace

std::unique_ptr<TableChanges> SqliteTableChanges(Connection& connection, const std::string& table,
                                                 const std::vector<std::string>& delete_key,
                                                 const std::vector<std::string>& find_key) {
  std::optional<std::filesystem::path> file = SqliteFileOf(connection);
  if (!file) return nullptr;
  return std::make_unique<SqliteChanges>(
      *file, SqliteSynchronousOf(connection), table,
      ChangeStatements(connection, table, delete_key, find_key, false));
}

}  // namespace qor::localdb::native
