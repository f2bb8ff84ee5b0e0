// Which way the layer moves rows in bulk: through the databases' own client libraries (the
// sqlite3 C API, libpq) or through ODBC.
#pragma once

namespace qor::localdb {

enum class AccessPath {
  // The database's own client library where the driver is one the layer knows (the SQLite3
  // ODBC driver, psqlODBC), ODBC for any other driver.
  kNative,
  // ODBC always.
  kOdbc,
};

// The variable that chooses the path for table loads, changed-row writes and streaming
// reads: "native" (the default, also when unset or empty) or "odbc".
inline constexpr const char* kAccessPathVariable = "QOR_LOAD_PATH";

// The path that $QOR_LOAD_PATH chooses. Throws Error (kValidationError) naming the variable
// for any other value.
AccessPath AccessPathFromEnvironment();

}  // namespace qor::localdb
