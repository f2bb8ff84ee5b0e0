// Queries whose rows are read one at a time, with memory flat whatever the result's size:
// the ERP store's enumerations and audit trail.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/variant.h"
#include "localdb/access_path.h"
#include "localdb/connection.h"

namespace qor::localdb {

namespace native {
class ReadSession;
}

// The rows of one query.
class RowStream {
 public:
  virtual ~RowStream() = default;
  // Moves to the next row; false at the end.
  virtual bool Fetch() = 0;
  // The values of the current row, as Statement::Get gives them for the columns' types.
  virtual std::vector<Variant> CurrentRow() = 0;
  // The same into `row`, whose values are replaced (and whose texts' room is used again where
  // the path can): a reader of many rows makes no vector per row.
  virtual void ReadRow(std::vector<Variant>& row) { row = CurrentRow(); }
};

// Opens streaming queries on the database of one connection. On the native path a session of
// its own is opened on first use and shared by the streams it opens (sqlite3 C API read-only;
// libpq with the streams as cursors of one read transaction); otherwise the streams are
// statements of the connection (Statement::ExecuteStreaming).
class StreamingReader {
 public:
  // REQUIRES: `connection` is open and outlives the reader and its streams.
  StreamingReader(Connection& connection, AccessPath path);
  ~StreamingReader();
  StreamingReader(const StreamingReader&) = delete;
  StreamingReader& operator=(const StreamingReader&) = delete;

  // Runs `sql` with the values bound to its "?" markers. Several streams may be open at once.
  std::unique_ptr<RowStream> Open(const std::string& sql, std::span<const Variant> parameters);
  // "sqlite3", "libpq" or "ODBC".
  const char* path_name() const;

 private:
  Connection& connection_;
  AccessPath path_;
  // Opened on first use; null for the ODBC path.
  std::shared_ptr<native::ReadSession> native_;
  bool native_tried_ = false;
};

}  // namespace qor::localdb
