// `company_equal`: whether the local database belongs to the ERP company that the login's
// middleware connection serves.
#pragma once

#include <cstdint>

#include "localdb/connection.h"

namespace qor::console {

// Reads "select * from tscompany " over the login connection. With at least one row the check
// passes exactly when the first row's `comp` equals `companyno` as a number; with none it adds
// the row with `comp` = `companyno`, binding the database to that company for good, and
// passes. Closes the recordset and `connection` in every case (the main window opens its own);
// a failure on the way is thrown after both are closed.
// REQUIRES: `connection` is open.
bool company_equal(localdb::Connection& connection, std::int32_t companyno);

}  // namespace qor::console
