// The sqlite3 C API behind the layer's native paths on the SQLite3 ODBC driver's databases:
// owners of connections and statements, errors as the driver reports them, and values stored
// and read as the driver stores and reads them.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/variant.h"
#include "localdb/executor.h"
#include "localdb/statement.h"

namespace qor::localdb::sqlite {

// The error of a failed call, as the SQLite3 ODBC driver reports it: SQLSTATE HY000 and the
// primary result code as the native number (5 busy, 19 constraint ...).
Error SqliteError(sqlite3* db, int rc, const std::string& source);

// A date-time as the driver stores it: "YYYY-MM-DD hh:mm:ss.000" (into `out`, replacing it).
void FormatTimestamp(const DateTime& value, std::string& out);
std::string TimestampText(const DateTime& value);

// One connection, closed by the destructor (which rolls back what is open). Used by one thread
// at a time.
class Database {
 public:
  // `file` empty: a private temporary database on disk, deleted when closed. Waits up to
  // `busy_seconds` for a lock another connection holds.
  Database(const std::string& file, int flags, int busy_seconds);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* get() const { return db_; }
  // Runs statements without parameters or results.
  void Exec(const std::string& sql, const char* source);
  // Takes the write lock at once ("BEGIN IMMEDIATE"), waiting as long as the connection waits
  // for locks; returns the seconds it waited.
  double BeginImmediate(const char* source);
  bool InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

 private:
  // The busy handler: waits a little and tries again, until `busy_limit_` has passed since the
  // first try.
  static int WaitForLock(void* self, int tries);

  sqlite3* db_ = nullptr;
  std::chrono::steady_clock::duration busy_limit_{};
  std::chrono::steady_clock::time_point busy_since_;
};

// One prepared statement, finalized by the destructor.
class Statement {
 public:
  Statement(Database& db, const std::string& sql, const char* source);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binds parameter `index` (from 1): by the column's storage when `as` is given (StoredAsOf),
  // else as the value's own kind. Text is bound in place: `value` must stay until the
  // statement has run. Raises Error for a value that the storage cannot take.
  void Bind(int index, const Variant& value, StoredAs as = StoredAs::kAsGiven);
  void Bind(std::span<const Variant> values);
  // Binds parameter `index` to the value of `column` in the current row of `from` exactly as
  // stored (its kind and bytes), as another statement of this thread read it.
  void BindColumnOf(int index, Statement& from, int column);
  // True for a row, false when done; raises the statement's error.
  bool Step();
  // Ready to run again, parameters kept until bound anew.
  void Reset();
  // Every parameter Null again (no text bound in place is referred to any more).
  void ClearBindings() { sqlite3_clear_bindings(stmt_); }
  // Steps to the end; the rows changed.
  long long Run();

  int column_count() const { return sqlite3_column_count(stmt_); }
  // The value of a column of the current row, as the driver gives a column of its declared
  // type (Statement::Get).
  Variant Column(int index);
  // The same into `out`, a text into the room of the text it held.
  void ColumnInto(int index, Variant& out);
  std::vector<Variant> Row();
  // The current row into `row` (RowStream::ReadRow): a text column's value keeps the room of
  // the text it replaces.
  void ReadRow(std::vector<Variant>& row);

 private:
  Database& db_;
  sqlite3_stmt* stmt_ = nullptr;
  const char* source_;
  // Per parameter, the text made for it (a date-time, a number as text), kept until the
  // parameter is bound again.
  std::vector<std::string> scratch_;
  // The declared kind of each result column, found on first read.
  std::vector<int> kinds_;
};

// Runs statements on a connection for a load's or changes' `finish`.
class DatabaseExecutor : public Executor {
 public:
  explicit DatabaseExecutor(Database& db) : db_(db) {}
  long long Execute(const std::string& sql, std::span<const Variant> parameters) override;
  std::vector<std::vector<Variant>> Query(const std::string& sql,
                                          std::span<const Variant> parameters) override;
  bool InTransaction() const override { return db_.InTransaction(); }

 private:
  Database& db_;
};

}  // namespace qor::localdb::sqlite
