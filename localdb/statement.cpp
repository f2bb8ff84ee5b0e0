/*
 * Wraps an ODBC statement handle and the buffers of its parameters, and holds helpers that map
 * driver types and values between ODBC and Variant. A statement runs either prepared (Prepare,
 * then Bind and Execute as often as needed) or directly (Bind, then ExecuteDirect). The result is
 * described lazily on the first columns, Fetch or Get, and each value is pulled with SQLGetData as
 * the described driver type says. ParameterBuffers keep the bound values in slots that the driver
 * points into. Streaming queries on SQLite skip binding and inline SqlLiteral text instead.
 */
#include "localdb/statement.h"

#include <cmath>
#include <cstring>

#include "common/text.h"
#include "localdb/connection.h"
#include "localdb/odbc/parameter_buffers.h"

namespace qor::localdb {
namespace {}  // namespace

// Types not listed, binary ones among them, become kOther; tiny integers share kSmallInt.
ColumnType ColumnTypeOf(SQLSMALLINT sql_type) {
  switch (sql_type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
      return ColumnType::kText;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
      return ColumnType::kLongText;
    case SQL_TINYINT:
    case SQL_SMALLINT:
      return ColumnType::kSmallInt;
    case SQL_INTEGER:
      return ColumnType::kInteger;
    case SQL_BIGINT:
      return ColumnType::kBigInt;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      return ColumnType::kDecimal;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return ColumnType::kDouble;
    case SQL_TYPE_DATE:
    case SQL_DATE:
      return ColumnType::kDate;
    case SQL_TYPE_TIME:
    case SQL_TIME:
      return ColumnType::kTime;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      return ColumnType::kDateTime;
    case SQL_BIT:
      return ColumnType::kBoolean;
    default:
      return ColumnType::kOther;
  }
}

// The fraction is always 0, so parameters carry whole seconds, just as Get rounds the values it
// reads to whole seconds.
SQL_TIMESTAMP_STRUCT ToTimestamp(const DateTime& dt) {
  CivilTime c = dt.ToCivil();
  SQL_TIMESTAMP_STRUCT ts{};
  ts.year = static_cast<SQLSMALLINT>(c.year);
  ts.month = static_cast<SQLUSMALLINT>(c.month);
  ts.day = static_cast<SQLUSMALLINT>(c.day);
  ts.hour = static_cast<SQLUSMALLINT>(c.hour);
  ts.minute = static_cast<SQLUSMALLINT>(c.minute);
  ts.second = static_cast<SQLUSMALLINT>(c.second);
  ts.fraction = 0;
  return ts;
}

// Each double quote inside the name is doubled: the name a"b becomes "a""b".
std::string QuoteName(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

std::string SqlLiteral(const Variant& value) {
  switch (value.kind()) {
    case Variant::Kind::kNull:
      return "NULL";
    case Variant::Kind::kText:
      // The literal ends up in SQL text that ExecuteDirect hands over NUL-terminated, where a NUL
      // would cut the statement short.
      if (value.AsText()->find('\0') != std::string::npos) {
        throw Error(kDatabaseError, "SqlLiteral",
                    "A text with a NUL character: " + DebugString(value), "22021", 0);
      }
      return SqlQuote(*value.AsText());
    case Variant::Kind::kDateTime:
      return SqlQuote(value.AsDateTime()->ToIso());
    case Variant::Kind::kDouble: {
      double d = *value.AsDouble();
      if (!std::isfinite(d)) {
        throw Error(kDatabaseError, "SqlLiteral", "No finite number: " + DebugString(value),
                    "22003", 0);
      }
      // The shortest text that reads back as the same double, with a point whatever the
      // process's locale.
      return value.ToText();
    }
    // Booleans become 1 or 0 through ToInteger.
    case Variant::Kind::kInteger:
    case Variant::Kind::kBoolean:
      return std::to_string(value.ToInteger());
  }
  return "NULL";
}

void CheckValueFits(const ColumnInfo& column, const Variant& value, const char* source) {
  const std::string* text = value.AsText();
  std::size_t limit = column.TextLimit();
  // Non-text values pass unchecked, and so do columns without a limit (long text, unbounded or
  // undescribed sizes).
  if (text == nullptr || limit == 0) return;
  // Length counts UTF-8 characters, not bytes: the text äb is 3 bytes but 2 characters and fits a
  // column of size 2.
  std::size_t length = Utf8Length(*text);
  if (length > limit) {
    throw Error(kDatabaseError, source,
                "String data, right truncation: a value of " + std::to_string(length) +
                    " characters is too long for column '" + column.name + "', which holds " +
                    std::to_string(limit),
                "22001", 0);
  }
}

// Booleans, times and kOther columns fall to kAsGiven.
StoredAs StoredAsOf(const ColumnInfo& column) {
  switch (column.type) {
    case ColumnType::kSmallInt:
    case ColumnType::kInteger:
    case ColumnType::kBigInt:
      return StoredAs::kInteger;
    case ColumnType::kDecimal:
    case ColumnType::kDouble:
      return StoredAs::kDouble;
    case ColumnType::kDate:
    case ColumnType::kDateTime:
      return StoredAs::kDateTime;
    case ColumnType::kText:
    case ColumnType::kLongText:
      return StoredAs::kText;
    default:
      return StoredAs::kAsGiven;
  }
}

// Only kText has a limit; kLongText always returns 0, as does a size of 0.
std::size_t ColumnInfo::TextLimit() const {
  if (type != ColumnType::kText) return 0;
  // Drivers report huge sizes for unbounded text; such a column has no limit worth checking.
  if (size == 0 || size >= 65535) return 0;
  return static_cast<std::size_t>(size);
}

ParameterBuffers::Slot& ParameterBuffers::NextSlot() {
  // Slots are reused across binds, and the vector grows only when every existing slot is in use.
  // Repeated binds of the same width therefore allocate no new slots, and their strings keep their
  // capacity.
  if (used_ == slots_.size()) slots_.emplace_back();
  Slot& s = slots_[used_++];
  s.decimal_digits = 0;
  s.text.clear();  // keeps its capacity for the next text
  return s;
}

void ParameterBuffers::Assign(std::span<const Variant> values, std::span<const ColumnInfo> types) {
  Clear();
  Append(values, types);
}

void ParameterBuffers::Append(std::span<const Variant> values, std::span<const ColumnInfo> types) {
  // types may be shorter than values or empty; values past its end bind without column
  // information.
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Variant& v = values[i];
    const ColumnInfo* column = i < types.size() ? &types[i] : nullptr;
    Slot& s = NextSlot();
    switch (v.kind()) {
      case Variant::Kind::kNull:
        // A null takes the column's driver type when one is known, else VARCHAR, with a column
        // size of at least 1 and the column's scale.
        s.c_type = SQL_C_CHAR;
        s.sql_type = column && column->driver_type != 0 ? column->driver_type : SQL_VARCHAR;
        s.column_size = column && column->size > 0 ? column->size : 1;
        s.decimal_digits = column ? column->decimal_digits : 0;
        s.indicator = SQL_NULL_DATA;
        break;
      case Variant::Kind::kInteger:
        s.c_type = SQL_C_SBIGINT;
        s.sql_type = SQL_BIGINT;
        // 19 is the digit count of the largest 64-bit integer, 9223372036854775807.
        s.column_size = 19;
        s.integer = *v.AsInteger();
        s.indicator = sizeof s.integer;
        break;
      case Variant::Kind::kBoolean:
        s.c_type = SQL_C_SBIGINT;
        s.sql_type = SQL_INTEGER;
        // 10 is the digit count of a 32-bit integer.
        s.column_size = 10;
        s.integer = *v.AsBoolean() ? 1 : 0;
        s.indicator = sizeof s.integer;
        break;
      case Variant::Kind::kDouble:
        s.sql_type = SQL_DOUBLE;
        // 15 is the decimal precision of a double.
        s.column_size = 15;
        // Set on PostgreSQL (BindsDoublesAsText). The value is bound as the text of
        // Variant::ToText, so 2.5 goes as the three characters 2.5.
        if (doubles_as_text_) {
          s.c_type = SQL_C_CHAR;
          s.text = v.ToText();
          s.indicator = static_cast<SQLLEN>(s.text.size());
        } else {
          s.c_type = SQL_C_DOUBLE;
          s.real = *v.AsDouble();
          s.indicator = sizeof s.real;
        }
        break;
      case Variant::Kind::kDateTime:
        s.c_type = SQL_C_TYPE_TIMESTAMP;
        s.sql_type = SQL_TYPE_TIMESTAMP;
        // 19 is the length of yyyy-mm-dd hh:mm:ss.
        s.column_size = 19;
        s.timestamp = ToTimestamp(*v.AsDateTime());
        s.indicator = sizeof s.timestamp;
        break;
      case Variant::Kind::kText:
        s.c_type = SQL_C_CHAR;
        // Text bound for a column of another type is converted by the driver, which then
        // sends it typed for that column.
        s.sql_type = column && !column->IsText() && column->driver_type != 0 ? column->driver_type
                                                                             : SQL_VARCHAR;
        s.text.assign(*v.AsText());
        // Empty text still gets column size 1. For a non-text column, that column's size and scale
        // replace the text's length: 12.5 for a NUMERIC(10,2) column binds with size 10 and 2
        // decimal digits.
        s.column_size = s.text.empty() ? 1 : s.text.size();
        if (column && !column->IsText()) {
          s.column_size = column->size > 0 ? column->size : s.column_size;
          s.decimal_digits = column->decimal_digits;
        }
        // The indicator gives the length in bytes, so the driver does not look for a terminator.
        s.indicator = static_cast<SQLLEN>(s.text.size());
        break;
    }
  }
}

void ParameterBuffers::BindTo(const OdbcHandle& statement, const std::string& source) {
  // The driver keeps the data and indicator addresses until the parameters are reset, so slots_
  // must not grow between this call and the execution. Statement::Bind assigns and binds in one
  // step for that reason.
  for (std::size_t i = 0; i < used_; ++i) {
    Slot& s = slots_[i];
    SQLPOINTER data = nullptr;
    SQLLEN buffer_length = 0;
    switch (s.c_type) {
      case SQL_C_SBIGINT:
        data = &s.integer;
        break;
      case SQL_C_DOUBLE:
        data = &s.real;
        break;
      case SQL_C_TYPE_TIMESTAMP:
        data = &s.timestamp;
        break;
      default:
        // Text and nulls, both SQL_C_CHAR, point into the slot's string; only they need a buffer
        // length.
        data = s.text.data();
        buffer_length = static_cast<SQLLEN>(s.text.size());
        break;
    }
    // ODBC numbers parameters from 1.
    SQLRETURN rc = SQLBindParameter(statement.get(), static_cast<SQLUSMALLINT>(i + 1),
                                    SQL_PARAM_INPUT, s.c_type, s.sql_type, s.column_size,
                                    s.decimal_digits, data, buffer_length, &s.indicator);
    Check(rc, statement, source);
  }
}

bool BindsDoublesAsText(const Connection& connection) {
  return connection.dialect() == Dialect::kPostgres;
}

Statement::Statement(Connection& connection)
    : connection_(connection),
      handle_(std::make_unique<OdbcHandle>(SQL_HANDLE_STMT, connection.handle())),
      parameters_(std::make_unique<ParameterBuffers>(BindsDoublesAsText(connection))) {
  if (connection.CommandTimeout() > 0) {
    // A driver without time-outs refuses the attribute; the statement then runs unbounded,
    // which is what the callers would get from such a driver anyway.
    SQLSetStmtAttr(handle_->get(), SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(connection.CommandTimeout())),
                   0);
  }
}

Statement::~Statement() = default;

void Statement::Prepare(const std::string& sql) {
  sql_ = sql;
  // A new statement text may have other result columns, so the next read describes them again.
  described_ = false;
  Check(SQLPrepare(handle_->get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                   SQL_NTS),
        *handle_, "Statement.Prepare");
}

void Statement::Bind(std::span<const Variant> values, std::span<const ColumnInfo> types) {
  // Resetting first drops any binding of an earlier, wider parameter list.
  SQLFreeStmt(handle_->get(), SQL_RESET_PARAMS);
  parameters_->Assign(values, types);
  parameters_->BindTo(*handle_, "Statement.Bind");
}

long long Statement::Execute() {
  described_ = false;
  SQLRETURN rc = SQLExecute(handle_->get());
  Check(rc, *handle_, "Statement.Execute");
  // SQL_NO_DATA means the statement touched no rows, such as an UPDATE or DELETE that matched
  // nothing, so 0 is returned without asking the driver.
  return rc == SQL_NO_DATA ? 0 : RowCount();
}

long long Statement::ExecuteDirect(const std::string& sql) {
  sql_ = sql;
  described_ = false;
  SQLRETURN rc = SQLExecDirect(handle_->get(),
                               reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
  Check(rc, *handle_, "Statement.Execute");
  return rc == SQL_NO_DATA ? 0 : RowCount();
}

void Statement::ExecuteStreaming(const std::string& sql, std::span<const Variant> parameters) {
  // Off SQLite the values are bound as usual, and ExecuteDirect runs them once.
  if (connection_.dialect() != Dialect::kSqlite) {
    Bind(parameters);
    ExecuteDirect(sql);
    return;
  }
  // Each ? is replaced in order by the literal of the next value. WHERE a = ? AND b = ? with it's
  // and 1 becomes WHERE a = 'it''s' AND b = 1.
  std::string text;
  std::size_t next = 0;
  for (char c : sql) {
    if (c != '?') {
      text += c;
      continue;
    }
    if (next >= parameters.size()) {
      throw Error(kDatabaseError, "Statement.ExecuteStreaming",
                  "More markers than values in: " + sql, "07002", 0);
    }
    text += SqlLiteral(parameters[next++]);
  }
  // Values bound before would stand for markers that the text no longer has.
  SQLFreeStmt(handle_->get(), SQL_RESET_PARAMS);
  parameters_->Clear();
  ExecuteDirect(text);
}

long long Statement::RowCount() {
  SQLLEN count = -1;
  // -1 stands for unknown, both when the driver reports it and when SQLRowCount fails.
  if (!Succeeded(SQLRowCount(handle_->get(), &count))) return -1;
  return static_cast<long long>(count);
}

void Statement::Describe() {
  columns_.clear();
  SQLSMALLINT count = 0;
  Check(SQLNumResultCols(handle_->get(), &count), *handle_, "Statement.Describe");
  // Columns are numbered from 1. A name longer than the 256-byte buffer comes back cut to fit.
  for (SQLSMALLINT i = 1; i <= count; ++i) {
    SQLCHAR name[256] = {0};
    SQLSMALLINT name_length = 0;
    SQLSMALLINT sql_type = SQL_VARCHAR;
    SQLULEN size = 0;
    SQLSMALLINT decimal_digits = 0;
    SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
    Check(SQLDescribeCol(handle_->get(), static_cast<SQLUSMALLINT>(i), name, sizeof name,
                         &name_length, &sql_type, &size, &decimal_digits, &nullable),
          *handle_, "Statement.Describe");
    ColumnInfo c;
    c.name = reinterpret_cast<char*>(name);
    c.type = ColumnTypeOf(sql_type);
    c.size = static_cast<std::size_t>(size);
    c.decimal_digits = decimal_digits;
    // An unknown nullability counts as nullable.
    c.nullable = nullable != SQL_NO_NULLS;
    // The raw code is kept because Get chooses how to read a value by it, not by type.
    c.driver_type = sql_type;
    columns_.push_back(std::move(c));
  }
  described_ = true;
}

const std::vector<ColumnInfo>& Statement::columns() {
  // Prepare and each execution clear described_, so each new result is described once, on first
  // use.
  if (!described_) Describe();
  return columns_;
}

bool Statement::Fetch() {
  // The result is described before the first fetch so that Get has the column types for the first
  // row.
  if (!described_) Describe();
  SQLRETURN rc = SQLFetch(handle_->get());
  if (rc == SQL_NO_DATA) return false;
  Check(rc, *handle_, "Statement.Fetch");
  return true;
}

Variant Statement::Get(std::size_t index) {
  // at throws for an index past the last column.
  const ColumnInfo& column = columns().at(index);
  SQLUSMALLINT number = static_cast<SQLUSMALLINT>(index + 1);
  SQLLEN indicator = 0;
  // Each value is read whole with one or more SQLGetData calls. CurrentRow reads the columns in
  // increasing order, the order ODBC drivers commonly require.
  switch (column.driver_type) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT: {
      std::int64_t value = 0;
      Check(SQLGetData(handle_->get(), number, SQL_C_SBIGINT, &value, sizeof value, &indicator),
            *handle_, "Statement.Get");
      if (indicator == SQL_NULL_DATA) return Variant();
      return Variant(static_cast<long long>(value));
    }
    case SQL_BIT: {
      unsigned char value = 0;
      Check(SQLGetData(handle_->get(), number, SQL_C_BIT, &value, sizeof value, &indicator),
            *handle_, "Statement.Get");
      if (indicator == SQL_NULL_DATA) return Variant();
      return Variant(value != 0);
    }
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      // An exact number with no scale and at most 18 digits fits a 64-bit integer and comes back
      // as an integer. A NUMERIC(10,0) column gives 42; NUMERIC(10,2) falls through and gives a
      // double.
      if (column.decimal_digits == 0 && column.size > 0 && column.size <= 18) {
        std::int64_t value = 0;
        Check(SQLGetData(handle_->get(), number, SQL_C_SBIGINT, &value, sizeof value, &indicator),
              *handle_, "Statement.Get");
        if (indicator == SQL_NULL_DATA) return Variant();
        return Variant(static_cast<long long>(value));
      }
      [[fallthrough]];
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: {
      double value = 0;
      Check(SQLGetData(handle_->get(), number, SQL_C_DOUBLE, &value, sizeof value, &indicator),
            *handle_, "Statement.Get");
      if (indicator == SQL_NULL_DATA) return Variant();
      return Variant(value);
    }
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATE:
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIME:
    case SQL_TIME: {
      SQL_TIMESTAMP_STRUCT ts{};
      Check(SQLGetData(handle_->get(), number, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &indicator),
            *handle_, "Statement.Get");
      if (indicator == SQL_NULL_DATA) return Variant();
      DateTime dt;
      // Time columns carry no date; they get the fixed date 1899-12-30, so only the time of day
      // varies.
      if (column.type == ColumnType::kTime) {
        dt = DateTime::FromCivil(1899, 12, 30, ts.hour, ts.minute, ts.second);
      } else {
        dt = DateTime::FromCivil(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second);
      }
      // The local database keeps seconds; fractions round to the nearest one.
      if (ts.fraction >= 500000000u) dt = dt.AddSeconds(1);
      return Variant(dt);
    }
    default: {
      std::string text;
      char buffer[4096];
      // While the driver returns SQL_SUCCESS_WITH_INFO, long text arrives in pieces of 4095 bytes,
      // the buffer less its terminating NUL. The indicator holds the length still left, or
      // SQL_NO_TOTAL. For 5000 bytes, the first call gives 4095 and the second gives the last 905
      // with SQL_SUCCESS, which ends the loop.
      while (true) {
        SQLRETURN rc =
            SQLGetData(handle_->get(), number, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
        // SQL_NO_DATA means the column has already been read to its end.
        if (rc == SQL_NO_DATA) break;
        Check(rc, *handle_, "Statement.Get");
        if (indicator == SQL_NULL_DATA) return Variant();
        std::size_t got =
            (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer))
                ? sizeof buffer - 1
                : static_cast<std::size_t>(indicator);
        text.append(buffer, got);
        if (rc == SQL_SUCCESS) break;
      }
      return Variant(std::move(text));
    }
  }
}

std::vector<Variant> Statement::CurrentRow() {
  std::size_t width = columns().size();
  std::vector<Variant> row;
  row.reserve(width);
  for (std::size_t i = 0; i < width; ++i) row.push_back(Get(i));
  return row;
}

std::vector<std::vector<Variant>> Statement::FetchAll() {
  std::vector<std::vector<Variant>> rows;
  while (Fetch()) rows.push_back(CurrentRow());
  return rows;
}

// SQL_CLOSE discards the pending result but keeps the prepared statement and its bound parameters,
// so Execute can run again.
void Statement::CloseCursor() { SQLFreeStmt(handle_->get(), SQL_CLOSE); }

}  // namespace qor::localdb
