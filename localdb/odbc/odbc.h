// Owners of ODBC handles and the translation of ODBC diagnostics into qor::Error.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>

#include "common/error.h"
#include "common/error_numbers.h"

namespace qor::localdb {

// One ODBC handle of the given type, freed by the destructor.
class OdbcHandle {
 public:
  OdbcHandle(SQLSMALLINT type, SQLHANDLE parent);  // throws Error when allocation fails
  // A handle under `parent` that names the same database in its errors.
  OdbcHandle(SQLSMALLINT type, const OdbcHandle& parent);
  ~OdbcHandle();
  OdbcHandle(const OdbcHandle&) = delete;
  OdbcHandle& operator=(const OdbcHandle&) = delete;

  SQLHANDLE get() const { return handle_; }
  SQLSMALLINT type() const { return type_; }
  // The database this handle works on, as errors name it ("the SQLite database /x/y.db");
  // empty when unknown.
  const std::string& database() const { return database_; }
  void set_database(std::string database) { database_ = std::move(database); }

 private:
  SQLSMALLINT type_;
  std::string database_;
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// The process's ODBC environment (ODBC 3 behaviour), created on first use and shared by every
// connection; it lives as long as any connection holds it.
std::shared_ptr<OdbcHandle> SharedEnvironment();

// True for SQL_SUCCESS and SQL_SUCCESS_WITH_INFO.
inline bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The diagnostics of a failed call on `handle` as an Error with `source`. The description is
// the driver's messages (several records joined by "; "), the number kDatabaseError. A lock
// that another process held for longer than the lock wait is said to be one, naming the
// handle's database, in front of the driver's words.
Error DiagnosticError(const OdbcHandle& handle, const std::string& source);
Error DiagnosticError(SQLSMALLINT type, SQLHANDLE handle, const std::string& source);

// Throws DiagnosticError unless `rc` succeeded. SQL_NO_DATA counts as success.
void Check(SQLRETURN rc, const OdbcHandle& handle, const std::string& source);

}  // namespace qor::localdb
