// What the native backends (localdb/sqlite, localdb/postgres) offer the layer, and the parts
// that every path of a table load or of changed rows shares. Seen only inside the layer.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/variant.h"
#include "localdb/access_path.h"
#include "localdb/connection.h"
#include "localdb/row_stream.h"
#include "localdb/table_changes.h"
#include "localdb/table_load.h"

namespace qor::localdb::native {

// Appends "YYYY-MM-DD hh:mm:ss" (a year outside 0 to 9999 as its number), the text from which
// both databases take a timestamp, without a stream or a locale on the way: it is written for
// every date of every row.
void AppendDateTimeText(std::string& out, const DateTime& value);

// The columns of `table` named by `names` (without regard to case), in that order, as the
// connection describes them. Raises Error with `source` for a name that is no identifier, an
// unknown table or an unknown column.
std::vector<ColumnInfo> NamedColumns(Connection& connection, const std::string& table,
                                     const std::vector<std::string>& names, const char* source);

// The statement that removes the rows a load replaces from `table` (named as the statement is
// to name it), with "?" markers or, for `numbered`, "$1".. ones, for the values of `replaced`
// in order; empty when the load replaces no row. Raises Error with `source` for a column that
// is no identifier of the table.
std::string DeleteReplacedSql(const std::vector<ColumnInfo>& columns, const std::string& table,
                              const std::optional<ReplacedRows>& replaced, bool numbered,
                              const char* source);

// A session of streaming reads (StreamingReader).
class ReadSession {
 public:
  virtual ~ReadSession() = default;
  virtual std::unique_ptr<RowStream> Open(const std::string& sql,
                                          std::span<const Variant> parameters) = 0;
  virtual const char* name() const = 0;
};

// The statements of a set of changed rows, with "?" markers or, for `numbered`, "$1".. ones.
struct ChangeStatements {
  ChangeStatements(Connection& connection, const std::string& table,
                   const std::vector<std::string>& delete_key,
                   const std::vector<std::string>& find_key, bool numbered);

  std::vector<ColumnInfo> columns;                             // every column, in table order
  std::vector<std::size_t> delete_key, find_key, primary_key;  // positions in `columns`
  std::string delete_sql, find_sql, insert_sql, update_sql;
  // The update's parameters: every column of `row`, then the primary key of `stored`.
  std::vector<Variant> UpdateParameters(std::span<const Variant> stored,
                                        std::span<const Variant> row) const;
  // Checks a row's width and every text's length (CheckValueFits).
  void CheckRow(std::span<const Variant> row, const char* source) const;
};

// A native backend: the client library that serves the connections of one dialect, with its
// factories. Each factory gives nullptr when it cannot locate the connection's database as the
// driver does (a file the driver names otherwise, a data source without a database), so that
// the ODBC path takes over.
struct Backend {
  Dialect dialect;   // the connections it serves
  const char* name;  // the path_name() of its loads, changes and read sessions
  std::unique_ptr<TableLoad> (*table_load)(Connection& connection, const std::string& table,
                                           const std::vector<std::string>& columns,
                                           const std::optional<ReplacedRows>& replaced);
  std::unique_ptr<TableChanges> (*table_changes)(Connection& connection, const std::string& table,
                                                 const std::vector<std::string>& delete_key,
                                                 const std::vector<std::string>& find_key);
  std::shared_ptr<ReadSession> (*read_session)(Connection& connection);
};

// Every native backend, a row each.
std::span<const Backend> Backends();

// The backend that moves the connection's rows on `path`, or nullptr when the ODBC path does
// (AccessPath::kOdbc, or a driver that no backend serves). The one place that chooses.
const Backend* BackendFor(const Connection& connection, AccessPath path);

// The factories of the rows of Backends().
std::unique_ptr<TableLoad> SqliteTableLoad(Connection& connection, const std::string& table,
                                           const std::vector<std::string>& columns,
                                           const std::optional<ReplacedRows>& replaced);
std::unique_ptr<TableChanges> SqliteTableChanges(Connection& connection, const std::string& table,
                                                 const std::vector<std::string>& delete_key,
                                                 const std::vector<std::string>& find_key);
std::shared_ptr<ReadSession> SqliteReadSession(Connection& connection);

std::unique_ptr<TableLoad> PostgresTableLoad(Connection& connection, const std::string& table,
                                             const std::vector<std::string>& columns,
                                             const std::optional<ReplacedRows>& replaced);
std::unique_ptr<TableChanges> PostgresTableChanges(Connection& connection, const std::string& table,
                                                   const std::vector<std::string>& delete_key,
                                                   const std::vector<std::string>& find_key);
std::shared_ptr<ReadSession> PostgresReadSession(Connection& connection);

}  // namespace qor::localdb::native
