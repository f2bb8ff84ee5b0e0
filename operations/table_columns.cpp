#include "operations/table_columns.h"

#include "common/error.h"

namespace qor::operations {

void EnsureColumns(localdb::Connection& connection, const std::string& table,
                   std::span<const AddedColumn> columns) {
  // Asked of the table itself each time: a connection keeps what it learnt of a table's
  // columns.
  auto has = [&](const char* column) {
    try {
      connection.Query(std::string("SELECT ") + column + " FROM " + table + " WHERE 1 = 0");
      return true;
    } catch (const Error&) {
      return false;
    }
  };
  // Every job asks: one statement answers when the database has them all.
  std::string all;
  for (const auto& column : columns) all += (all.empty() ? "" : ", ") + std::string(column.name);
  if (all.empty() || has(all.c_str())) return;
  for (const auto& column : columns) {
    if (has(column.name)) continue;
    try {
      connection.Execute("ALTER TABLE " + table + " ADD COLUMN " + column.name + " " +
                         column.definition);
    } catch (const Error&) {
      // Another program added it at the same moment.
      if (!has(column.name)) throw;
    }
  }
}

}  // namespace qor::operations
