// Columns that a later version added to a table of the local database, added on first use to a
// database made by an earlier version.
#pragma once

#include <span>
#include <string>

#include "localdb/connection.h"

namespace qor::operations {

// A column as ALTER TABLE ... ADD COLUMN names it: its name and its definition (the type, and
// a DEFAULT that existing rows take).
struct AddedColumn {
  const char* name;
  const char* definition;
};

// Adds each of `columns` that `table` lacks; safe when several programs do it at once (one
// that finds the column added by another since it looked goes on). Throws Error when a column
// is missing and cannot be added.
void EnsureColumns(localdb::Connection& connection, const std::string& table,
                   std::span<const AddedColumn> columns);

}  // namespace qor::operations
