// The SQLite table load: rows into a staging database of the load's own, then one short
// transaction on the database file that replaces the table's rows.
#include <optional>

#include "common/text.h"
#include "localdb/bulk_inserter.h"
#include "localdb/native/native.h"
#include "localdb/odbc/data_source.h"
#include "localdb/sqlite/sqlite_database.h"

namespace qor::localdb::native {
namespace {

using sqlite::Database;

// The database file as an URI that opens it only when it exists.
std::string ExistingFileUri(const std::filesystem::path& file) {
  std::string uri = "file:";
  for (unsigned char c : file.string()) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      static const char* hex = "0123456789ABCDEF";
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri + "?mode=rw";
}

// The staging connection: a private temporary database (deleted when the connection closes,
// by the operating system when the process is killed) with the local database attached as
// "dest". Journal and syncing are off for the staging database: its rows matter only until
// they are in the table.
std::unique_ptr<Database> OpenStaging(const std::filesystem::path& file) {
  auto db = std::make_unique<Database>(
      "", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, LockWaitSeconds());
  db->Exec("PRAGMA main.journal_mode = OFF; PRAGMA main.synchronous = OFF", "TableLoad");
  db->Exec("ATTACH DATABASE " + SqlQuote(ExistingFileUri(file)) + " AS dest", "TableLoad");
  return db;
}

// Readers of the local database must neither wait for a load's last step nor see its middle:
// in WAL mode they read the last committed state while it runs. The mode stays with the
// database file; a database that another connection is using at this moment is switched by a
// later load.
void EnsureWriteAheadLog(Database& db) {
  sqlite::Statement mode(db, "PRAGMA dest.journal_mode", "TableLoad");
  if (mode.Step() && EqualsIgnoreCase(mode.Column(0).ToText(), "wal")) return;
  mode.Reset();
  try {
    db.Exec("PRAGMA dest.journal_mode = WAL", "TableLoad");
  } catch (const Error&) {
    // Busy: the load still replaces the rows all or nothing, only readers wait for it.
  }
}

class SqliteLoad : public TableLoad {
 public:
  SqliteLoad(std::unique_ptr<Database> db, const std::string& table,
             std::vector<ColumnInfo> columns)
      : db_(std::move(db)), columns_(std::move(columns)) {
    EnsureWriteAheadLog(*db_);
    // The staging table is the table itself, made from its own definition and indexes, so
    // that the last step copies its records as they are (SQLite's transfer of rows between
    // tables of one definition) instead of building each one again.
    std::vector<std::string> definitions;
    {
      sqlite::Statement schema(*db_,
                               "SELECT name, sql FROM dest.sqlite_master WHERE type = 'table' "
                               "AND name = ? COLLATE NOCASE",
                               "TableLoad");
      Variant name(table);
      schema.Bind(1, name);
      if (!schema.Step()) {
        throw Error(kDatabaseError, "TableLoad", "The local database has no table " + table);
      }
      table_ = schema.Column(0).ToText();
      definitions.push_back(schema.Column(1).ToText());
    }
    {
      sqlite::Statement indexes(*db_,
                                "SELECT sql FROM dest.sqlite_master WHERE type = 'index' AND "
                                "tbl_name = ? AND sql IS NOT NULL",
                                "TableLoad");
      Variant name(table_);
      indexes.Bind(1, name);
      while (indexes.Step()) definitions.push_back(indexes.Column(0).ToText());
    }
    for (const std::string& sql : definitions) db_->Exec(sql, "TableLoad");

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
    db_->Exec("BEGIN", "TableLoad");
  }

  void Add(std::span<const Variant> row) override {
    if (row.size() != columns_.size()) {
      throw Error(kDatabaseError, "TableLoad.Add",
                  "A row of " + std::to_string(row.size()) + " values for " +
                      std::to_string(columns_.size()) + " columns of " + table_);
    }
    for (std::size_t i = 0; i < row.size(); ++i) {
      CheckValueFits(columns_[i], row[i], "TableLoad.Add");
      insert_->Bind(static_cast<int>(i + 1), row[i], stored_as_[i]);
    }
    insert_->Run();
    ++rows_;
  }

  void Commit(const std::function<void(Executor&)>& finish) override {
    insert_.reset();
    db_->Exec("COMMIT", "TableLoad.Commit");
    // The one step that holds the local database's write lock.
    lock_wait_ = db_->BeginImmediate("TableLoad.Commit");
    std::string target = "dest." + QuoteName(table_);
    sqlite::DatabaseExecutor executor(*db_);
    rows_replaced_ = executor.Execute("DELETE FROM " + target, {});
    db_->Exec("INSERT INTO " + target + " SELECT * FROM main." + QuoteName(table_),
              "TableLoad.Commit");
    if (finish) finish(executor);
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
  long long rows_ = 0;
  long long rows_replaced_ = -1;
  double lock_wait_ = 0;
};

}  // namespace

std::unique_ptr<TableLoad> SqliteTableLoad(Connection& connection, const std::string& table,
                                           const std::vector<std::string>& columns) {
  std::optional<std::filesystem::path> file = SqliteFileOf(connection);
  if (!file) return nullptr;
  std::vector<ColumnInfo> named = NamedColumns(connection, table, columns, "TableLoad");
  return std::make_unique<SqliteLoad>(OpenStaging(*file), table, std::move(named));
}

}  // namespace qor::localdb::native
