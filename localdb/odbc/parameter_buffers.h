// The buffers from which ODBC reads a statement's parameters, and the mapping between the
// layer's column types and ODBC's.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "common/variant.h"
#include "localdb/odbc/odbc.h"
#include "localdb/statement.h"

namespace qor::localdb {

// A date-time as ODBC's timestamp (no fractions of a second).
SQL_TIMESTAMP_STRUCT ToTimestamp(const DateTime& value);

// The column type of an ODBC SQL type.
ColumnType ColumnTypeOf(SQLSMALLINT sql_type);

// Parameter values and the buffers that ODBC reads them from. The buffers stay put until the
// next Assign, so the statement can execute from them.
class ParameterBuffers {
 public:
  // `doubles_as_text`: bind doubles as their shortest decimal text (which reads back as the
  // same double) rather than as binary doubles. PostgreSQL's driver sends a binary double with
  // seventeen digits, which a numeric column then does not equal: 1.38 arrives as
  // 1.3799999999999999, and a key rounded to two decimals finds no row.
  explicit ParameterBuffers(bool doubles_as_text = false) : doubles_as_text_(doubles_as_text) {}
  // `types`, when given, are the target columns (same length as `values`): a Null then takes the
  // column's type and text bound for a number column is converted by the driver.
  void Assign(std::span<const Variant> values, std::span<const ColumnInfo> types = {});
  // Appends one more group of values (a further row of a multi-row statement).
  void Append(std::span<const Variant> values, std::span<const ColumnInfo> types = {});
  // Forgets the values but keeps the buffers' memory for the next ones.
  void Clear() { used_ = 0; }
  std::size_t size() const { return used_; }
  // Binds every buffer to `statement` as parameters 1..size().
  void BindTo(const OdbcHandle& statement, const std::string& source);

 private:
  struct Slot {
    SQLSMALLINT c_type = SQL_C_CHAR;
    SQLSMALLINT sql_type = SQL_VARCHAR;
    SQLULEN column_size = 1;
    SQLSMALLINT decimal_digits = 0;
    SQLLEN indicator = 0;
    std::int64_t integer = 0;
    double real = 0;
    SQL_TIMESTAMP_STRUCT timestamp{};
    std::string text;
  };
  Slot& NextSlot();

  bool doubles_as_text_;
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// Whether the connection's driver needs doubles bound as text (ParameterBuffers).
bool BindsDoublesAsText(const Connection& connection);

}  // namespace qor::localdb
