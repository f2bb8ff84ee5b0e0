// A connection to the local database through an ODBC data source. The driver's handles stay
// behind the layer (localdb/odbc/); callers see only the layer's own types.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/variant.h"
#include "localdb/executor.h"
#include "localdb/statement.h"

namespace qor::localdb {

// How long a statement waits for a lock that another process holds before it fails: the whole
// seconds of $QOR_LOCK_WAIT, else kDefaultLockWaitSeconds. On SQLite the native full and
// changed-data copies hold the database's write lock only for the short last step that writes
// their rows (they read the ERP before it), so the copies that one timer tick starts wait for
// each other's writes only, and a lock held longer than the default is a fault to report. On
// the ODBC path a copy holds the lock from its first write until it commits. Throws Error for
// a value that is no whole number of seconds.
inline constexpr const char* kLockWaitVariable = "QOR_LOCK_WAIT";
inline constexpr int kDefaultLockWaitSeconds = 30;
int LockWaitSeconds();

// Whether the error is a database's report that another process held a lock for longer than the
// lock wait (SQLite: busy or locked; PostgreSQL: lock not available).
bool IsLockError(const Error& error);
// A lock error (IsLockError) said to be one: `database` ("the SQLite database /x.db") is locked,
// another process holds it, and how long was waited, in front of the database's own words.
// Any other error comes back as it is.
Error DescribeLock(const Error& error, const std::string& database);

// Whether Open may create the database when it is missing (the SQLite driver creates an empty
// file for a database name it does not find).
enum class OpenMode { kCreateIfMissing, kExisting };

// The SQL dialects whose drivers the layer knows; kOther gets the plain ODBC paths.
enum class Dialect { kSqlite, kPostgres, kOther };

// Open or closed, as the callers test it: 0 closed, 1 open.
inline constexpr int kStateClosed = 0;
inline constexpr int kStateOpen = 1;

class Connection : public Executor {
 public:
  Connection();
  // Rolls back an open transaction, then disconnects. Never throws.
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects with an ODBC connection string ("DSN=...;UID=...;PWD=..."). Throws Error with the
  // driver's description when the data source, user or password is wrong, and with the file's
  // name when `mode` is kExisting and an SQLite database file does not exist. Every statement
  // waits at most LockWaitSeconds() for a lock.
  // REQUIRES: the connection is closed.
  void Open(const std::string& connection_string, OpenMode mode = OpenMode::kCreateIfMissing);
  // Rolls back an open transaction and disconnects; closing a closed connection does nothing.
  void Close();
  int State() const { return dbc_ ? kStateOpen : kStateClosed; }
  bool IsOpen() const { return dbc_ != nullptr; }

  // The database that later statements run in. On PostgreSQL a different name reconnects to
  // that database of the same server; on SQLite a name is a database file NAME.db beside the
  // data source's own file, which must exist. Setting the name already in use does nothing.
  void SetDefaultDatabase(const std::string& name);
  std::string DefaultDatabase() const;

  // Seconds a statement may run before it is cancelled; 0 waits without limit.
  void SetCommandTimeout(int seconds) { command_timeout_ = seconds; }
  int CommandTimeout() const { return command_timeout_; }

  // Runs one statement; returns the rows it affected (-1 when the driver cannot tell). The
  // values are bound as parameters 1..n ("?" in the text): never paste values into SQL.
  long long Execute(const std::string& sql, std::span<const Variant> parameters = {}) override;
  long long Execute(const std::string& sql, std::initializer_list<Variant> parameters) {
    return Execute(sql, std::span<const Variant>(parameters.begin(), parameters.size()));
  }

  // Reads all rows of a query with bound parameters; for small results.
  std::vector<std::vector<Variant>> Query(const std::string& sql,
                                          std::span<const Variant> parameters = {}) override;
  std::vector<std::vector<Variant>> Query(const std::string& sql,
                                          std::initializer_list<Variant> parameters) {
    return Query(sql, std::span<const Variant>(parameters.begin(), parameters.size()));
  }

  // Transactions. Outside one every statement commits by itself.
  void BeginTransaction();
  void Commit();
  void Rollback();
  // Inside a transaction that will write `table`: takes SQLite's write lock now, as the
  // transaction's first statement (PostgreSQL locks rows as they are written, and needs
  // nothing). A transaction that reads first and writes later would otherwise hold its read
  // while it waits for a writer that, to commit, waits for that read to end: both wait out the
  // lock wait and fail.
  void LockForWriting(const std::string& table);
  bool InTransaction() const override { return in_transaction_; }

  Dialect dialect() const { return dialect_; }
  // The columns of a table, in table order. REQUIRES: IsSqlIdentifier(table).
  const std::vector<ColumnInfo>& TableColumns(const std::string& table);
  // The primary key's columns, in key order; empty when the table has none.
  const std::vector<std::string>& PrimaryKey(const std::string& table);

  // The connection string the connection was opened with, password included: for the layer's
  // own sessions on the same database. Never show or log it (ConnectionString::Redacted).
  const std::string& connection_string() const { return connection_string_; }

  // The driver's connection (localdb/odbc/odbc.h). REQUIRES: IsOpen().
  const OdbcHandle& handle() const;

 private:
  void Connect(const std::string& connection_string);
  void Disconnect() noexcept;
  // What errors call the database: "the SQLite database FILE", "the PostgreSQL database NAME".
  std::string DatabaseLabel() const;

  std::shared_ptr<OdbcHandle> env_;
  std::unique_ptr<OdbcHandle> dbc_;
  std::string connection_string_;
  OpenMode mode_ = OpenMode::kCreateIfMissing;
  Dialect dialect_ = Dialect::kOther;
  int command_timeout_ = 30;
  bool in_transaction_ = false;
  std::map<std::string, std::vector<ColumnInfo>> table_columns_;
  std::map<std::string, std::vector<std::string>> primary_keys_;
};

// A transaction on a connection: begun by the constructor, rolled back by the destructor
// unless Commit was called.
class Transaction {
 public:
  explicit Transaction(Connection& connection) : connection_(connection) {
    connection_.BeginTransaction();
  }
  // A transaction that will read and write `table` (Connection::LockForWriting).
  Transaction(Connection& connection, const std::string& written_table) : Transaction(connection) {
    connection_.LockForWriting(written_table);
  }
  ~Transaction() {
    if (!done_) {
      try {
        connection_.Rollback();
      } catch (...) {
        // A destructor may be running because of another error; that error is the one to
        // report, and the driver ends the transaction when the connection closes.
      }
    }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Commit() {
    connection_.Commit();
    done_ = true;
  }

 private:
  Connection& connection_;
  bool done_ = false;
};

}  // namespace qor::localdb
