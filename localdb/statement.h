// One statement: SQL with bound parameters, and the rows it returns.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/variant.h"

namespace qor::localdb {

class Connection;
class OdbcHandle;
class ParameterBuffers;

// What a column holds, whichever driver describes it.
enum class ColumnType {
  kText,      // text with a length
  kLongText,  // text without a usable length
  kSmallInt,  // 16-bit whole number
  kInteger,   // 32-bit whole number
  kBigInt,    // 64-bit whole number
  kDecimal,   // exact number with a scale
  kDouble,    // floating point
  kDate,
  kTime,
  kDateTime,
  kBoolean,
  kOther,
};

// A column of a result or a table, as the driver describes it.
struct ColumnInfo {
  std::string name;
  ColumnType type = ColumnType::kText;
  std::size_t size = 0;  // characters for text, digits for numbers
  int decimal_digits = 0;
  bool nullable = true;
  // The driver's own code of the column's type, with which the layer binds values for the
  // column; 0 when the column was not described by a driver.
  int driver_type = 0;

  bool IsText() const { return type == ColumnType::kText || type == ColumnType::kLongText; }
  // The longest text the column holds, or 0 when the driver gives no usable limit.
  std::size_t TextLimit() const;
};

// A column or table name quoted for SQL, so that names which are reserved words ("desc",
// "user") can be used. REQUIRES: the name as the database reports it (case matters once quoted).
std::string QuoteName(std::string_view name);

// The value as an SQL literal: quoted text (quotes doubled), a number, a date-time as quoted
// ISO text, NULL. Throws Error for text holding a NUL character (SQLSTATE 22021) or a number
// that is not finite (22003).
std::string SqlLiteral(const Variant& value);

// Refuses (SQLSTATE 22001) text longer than `column` holds: drivers that do not enforce a
// length would store it whole, and others would cut it.
void CheckValueFits(const ColumnInfo& column, const Variant& value, const char* source);

// How the bulk paths (the array inserter, the native loads and changed-row writers) store a
// value in a column, whatever kind of value comes: whole-number columns take
// Variant::ToInteger, decimal and floating-point columns Variant::ToDouble, date and date-time
// columns Variant::ToDateTime, text columns the value's text (Variant::ToText); any other
// column takes the value as it is. Null stays Null.
enum class StoredAs { kInteger, kDouble, kDateTime, kText, kAsGiven };
StoredAs StoredAsOf(const ColumnInfo& column);

class Statement {
 public:
  // REQUIRES: `connection` is open and outlives the statement.
  explicit Statement(Connection& connection);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Prepare(const std::string& sql);
  // Binds the values as the parameters of the prepared (or next direct) statement.
  void Bind(std::span<const Variant> values, std::span<const ColumnInfo> types = {});
  ParameterBuffers& parameters() { return *parameters_; }
  // Runs the prepared statement with the bound parameters; returns the rows affected
  // (-1 when the driver does not know).
  long long Execute();
  // Prepares nothing: runs `sql` once with the bound parameters.
  long long ExecuteDirect(const std::string& sql);
  // Runs a query whose result is to be read row by row (on a connection whose driver options
  // make it stream: SQLite StepAPI=1, PostgreSQL UseDeclareFetch=1). The SQLite driver reads
  // the whole result of a statement with parameters into memory, StepAPI or not; on SQLite the
  // values therefore go into the text as literals (SqlLiteral), elsewhere they are bound.
  // REQUIRES: the SQL's only "?" are the parameter markers.
  void ExecuteStreaming(const std::string& sql, std::span<const Variant> parameters);

  // The columns of the current result.
  const std::vector<ColumnInfo>& columns();
  // Moves to the next row; false at the end of the result.
  bool Fetch();
  // The value of column `index` (from 0) of the current row.
  Variant Get(std::size_t index);
  // Every value of the current row.
  std::vector<Variant> CurrentRow();
  // The rest of the result, row by row; for small results.
  std::vector<std::vector<Variant>> FetchAll();
  // Ends the current result so that the statement can run again.
  void CloseCursor();

  // The driver's statement (localdb/odbc/odbc.h), for the layer itself and the benchmark that
  // compares it with plain ODBC.
  const OdbcHandle& handle() const { return *handle_; }

 private:
  long long RowCount();
  void Describe();

  Connection& connection_;
  std::unique_ptr<OdbcHandle> handle_;
  std::unique_ptr<ParameterBuffers> parameters_;
  std::vector<ColumnInfo> columns_;
  bool described_ = false;
  std::string sql_;
};

}  // namespace qor::localdb
