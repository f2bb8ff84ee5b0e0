/*
 * Connects to PostgreSQL through libpq and converts between the layer's Variant values and libpq's
 * text forms. Session opens the connection with fixed options and sets DateStyle and lock_timeout.
 * Its Check turns each failed result into an Error, and both Exec and ExecParams go through it.
 * Parameters keeps parallel arrays of texts, null flags, pointers and type numbers, and values()
 * must be called after the last Add. FieldValue maps a result field to a Variant by its type
 * number. SessionExecutor combines these with NumberedMarkers to run SQL written with "?" markers.
 */
#include "localdb/postgres/pg_session.h"

#include <charconv>
#include <cmath>

#include "common/text.h"
#include "localdb/connection.h"
#include "localdb/native/native.h"

namespace qor::localdb::postgres {
namespace {

// The type numbers of the server's catalogue (pg_type) that the layer reads or sends.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701,
              kDate = 1082, kTime = 1083, kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700;

void AppendInteger(std::string& out, long long value) {
  // Twenty-four characters hold any long long in decimal: at most 19 digits and a sign.
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

// The shortest text that reads back as the same double, with a point whatever the locale
// (psqlODBC gets the same digits from the ODBC path: BindsDoublesAsText).
void AppendDouble(std::string& out, double value) {
  // NaN and the infinities are rejected with SQLSTATE 22003 instead of being sent as text.
  if (!std::isfinite(value)) {
    throw Error(kDatabaseError, "libpq", "No finite number: " + DebugString(Variant(value)),
                "22003", 1);
  }
  out += Variant(value).ToText();
}

// The view points into the result's own storage, so it is valid only while that result lives.
std::string_view FieldText(const PGresult* result, int row, int column) {
  return std::string_view(PQgetvalue(result, row, column),
                          static_cast<std::size_t>(PQgetlength(result, row, column)));
}

DateTime ParseStamp(std::string_view text) {
  std::string stamp(text);
  // A time zone after the time (timestamptz): the local wall-clock part is what is kept.
  std::size_t time = stamp.find(':');
  // A text without a colon, such as a bare date, is parsed whole; the kDate case relies on this.
  if (time != std::string::npos) {
    std::size_t zone = stamp.find_first_of("+-", time);
    if (zone != std::string::npos) stamp.resize(zone);
  }
  if (std::optional<DateTime> parsed = DateTime::ParseIso(stamp)) return *parsed;
  throw Error(kDatabaseError, "libpq", "Not a date-time: '" + std::string(text) + "'", "22007", 1);
}

}  // namespace

void AppendStoredText(std::string& out, const Variant& value, StoredAs as) {
  // kInteger, kDouble and kDateTime convert the value to that kind first. kText and kAsGiven write
  // the value by its own kind.
  switch (as) {
    case StoredAs::kInteger:
      AppendInteger(out, value.ToInteger());
      return;
    case StoredAs::kDouble:
      AppendDouble(out, value.ToDouble());
      return;
    case StoredAs::kDateTime:
      native::AppendDateTimeText(out, value.ToDateTime());
      return;
    case StoredAs::kText:
    case StoredAs::kAsGiven:
      switch (value.kind()) {
        case Variant::Kind::kText:
          out += *value.AsText();
          return;
        case Variant::Kind::kInteger:
          AppendInteger(out, *value.AsInteger());
          return;
        case Variant::Kind::kBoolean:
          // Booleans are written as "1" or "0", which both integer and text columns accept.
          out += *value.AsBoolean() ? "1" : "0";
          return;
        case Variant::Kind::kDouble:
          AppendDouble(out, *value.AsDouble());
          return;
        case Variant::Kind::kDateTime:
          // As the server writes a timestamp as text.
          native::AppendDateTimeText(out, *value.AsDateTime());
          return;
        case Variant::Kind::kNull:
          // Null appends nothing; Parameters::Add never calls this for Null.
          return;
      }
  }
}

// Adds the value untyped through the two-argument Add, then overwrites the type pushed there. A
// type of 0 leaves text and Null for the server to infer.
void Parameters::Add(const Variant& value) {
  Oid type = 0;
  switch (value.kind()) {
    case Variant::Kind::kInteger:
      type = kInt8;
      break;
    case Variant::Kind::kBoolean:
      // Booleans go as int4 so that their "1"/"0" text reads as a number.
      type = kInt4;
      break;
    case Variant::Kind::kDouble:
      type = kFloat8;
      break;
    case Variant::Kind::kDateTime:
      type = kTimestamp;
      break;
    default:
      break;
  }
  Add(value, StoredAs::kAsGiven);
  types_.back() = type;
}

void Parameters::Add(const Variant& value, StoredAs as) {
  // The index is the count of values since the last Clear. texts_ is never shrunk, so the strings'
  // buffers are reused when the object is refilled.
  std::size_t i = values_.size();
  if (texts_.size() <= i) texts_.emplace_back();
  texts_[i].clear();
  null_.push_back(value.IsNull());
  if (!value.IsNull()) AppendStoredText(texts_[i], value, as);
  values_.push_back(nullptr);
  types_.push_back(0);
}

// texts_ is kept so that its buffers can be reused; the clear in Add empties each string before
// use.
void Parameters::Clear() {
  null_.clear();
  values_.clear();
  types_.clear();
}

// The pointers are filled here, not in Add, because growing texts_ can move its strings and change
// their c_str. Call this after the last Add.
const char* const* Parameters::values() {
  for (std::size_t i = 0; i < values_.size(); ++i) {
    values_[i] = null_[i] ? nullptr : texts_[i].c_str();
  }
  return values_.data();
}

Session::Session(const PostgresTarget& target) {
  // The connect_timeout, in seconds, for the connection attempt.
  std::string timeout = "20";
  // A fallback: a program that names its sessions ($PGAPPNAME, operations::NameSessions) is
  // found by that name, by the worker that takes its claim over among others.
  std::vector<const char*> keys = {"host",
                                   "port",
                                   "dbname",
                                   "user",
                                   "password",
                                   "client_encoding",
                                   "fallback_application_name",
                                   "connect_timeout"};
  std::vector<const char*> values = {
      target.host.c_str(), target.port.c_str(),     target.database.c_str(),
      target.user.c_str(), target.password.c_str(), "UTF8",
      "QOR sync",          timeout.c_str()};
  // sslmode is passed only when given; otherwise libpq's own default applies.
  if (!target.sslmode.empty()) {
    keys.push_back("sslmode");
    values.push_back(target.sslmode.c_str());
  }
  // PQconnectdbParams reads both arrays up to a null entry. Passing 0 for expand_dbname takes
  // dbname literally, not as a connection string.
  keys.push_back(nullptr);
  values.push_back(nullptr);
  conn_ = PQconnectdbParams(keys.data(), values.data(), 0);
  if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
    // A null connection from PQconnectdbParams means libpq could not allocate it.
    std::string message = conn_ ? TrimSpace(PQerrorMessage(conn_)) : "out of memory";
    PQfinish(conn_);
    conn_ = nullptr;
    throw Error(kDatabaseError, "libpq",
                "Cannot connect to the PostgreSQL database " + target.database + " on " +
                    target.host + ":" + target.port + ": " + message,
                "08001", 1);
  }
  // Date-times in the form the layer reads; a lock another session holds is waited for as
  // long as the connection's statements wait.
  Exec("SET DateStyle = ISO; SET lock_timeout = '" + std::to_string(LockWaitSeconds()) + "s'",
       "libpq");
}

Session::~Session() {
  if (conn_ != nullptr) PQfinish(conn_);
}

// Raises the connection's last error with SQLSTATE 08006 (connection failure); used when libpq
// returns no result or a copy call fails.
void Session::Fail(const char* source) {
  throw Error(kDatabaseError, source, TrimSpace(PQerrorMessage(conn_)), "08006", 1);
}

Result Session::Check(PGresult* raw, const char* source) {
  // The raw result is wrapped first so that it is cleared even when this throws. A null result
  // means the session itself failed.
  Result result(raw, &PQclear);
  if (result == nullptr) Fail(source);
  ExecStatusType status = PQresultStatus(result.get());
  // PGRES_COPY_IN counts as success so that the start of COPY ... FROM STDIN passes.
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_IN ||
      status == PGRES_SINGLE_TUPLE) {
    return result;
  }
  // The server's SQLSTATE is used when it gives one, and HY000 otherwise. The error is then passed
  // through DescribeLock with the database name and host.
  const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
  throw DescribeLock(
      Error(kDatabaseError, source, TrimSpace(PQresultErrorMessage(result.get())),
            state ? state : "HY000", 1),
      std::string("the PostgreSQL database ") + PQdb(conn_) + " on " + PQhost(conn_));
}

void Session::Exec(const std::string& sql, const char* source) {
  Check(PQexec(conn_, sql.c_str()), source);
}

Result Session::ExecParams(const std::string& sql, Parameters& parameters, const char* source) {
  // All parameters are sent in text form (null lengths and formats), and results are asked for as
  // text (0).
  return Check(PQexecParams(conn_, sql.c_str(), parameters.size(), parameters.types(),
                            parameters.values(), nullptr, nullptr, 0),
               source);
}

bool Session::InTransaction() const {
  PGTransactionStatusType status = PQtransactionStatus(conn_);
  // Counts an aborted transaction and a command still running as being in a transaction, not only
  // an idle open one.
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

// Reads text-format results. The number cases ignore from_chars' status, so a text it cannot read
// yields 0.
Variant FieldValue(const PGresult* result, int row, int column) {
  if (PQgetisnull(result, row, column)) return Variant();
  std::string_view text = FieldText(result, row, column);
  switch (PQftype(result, column)) {
    case kInt2:
    case kInt4:
    case kInt8: {
      long long value = 0;
      std::from_chars(text.data(), text.data() + text.size(), value);
      return Variant(value);
    }
    case kBool:
      // The server writes Booleans in text form as "t" or "f".
      return Variant(!text.empty() && text[0] == 't');
    case kNumeric: {
      // psqlODBC describes numeric(p, 0) up to 18 digits as a whole number.
      int modifier = PQfmod(result, column);
      // For numeric, the type modifier is ((precision << 16) | scale) + 4. numeric(10,0) gives
      // 655364; minus 4, that is precision 10 and scale 0, so the value becomes a whole number.
      // Plain numeric has modifier -1 and is read as a double.
      if (modifier >= 4) {
        int precision = ((modifier - 4) >> 16) & 0xffff;
        int scale = (modifier - 4) & 0xffff;
        if (scale == 0 && precision <= 18) {
          long long value = 0;
          std::from_chars(text.data(), text.data() + text.size(), value);
          return Variant(value);
        }
      }
      // numeric with a scale, more than 18 digits, or no modifier is read as a double below.
      [[fallthrough]];
    }
    case kFloat4:
    case kFloat8: {
      double value = 0;
      std::from_chars(text.data(), text.data() + text.size(), value);
      return Variant(value);
    }
    case kTimestamp:
    case kTimestampTz:
      return Variant(ParseStamp(text));
    case kDate:
      // A date has no colon, so ParseStamp parses it whole as a date-time at midnight.
      return Variant(ParseStamp(text));
    case kTime:
      // A time of day is given the fixed day written here, so that it reads as a date-time on that
      // day.
      return Variant(ParseStamp("1899-12-30 " + std::string(text)));
    default:
      return Variant(std::string(text));
  }
}

// Every "?" is replaced, even inside quoted text or names, hence the requirement in the header. "a
// = ? AND b = ?" becomes "a = $1 AND b = $2".
std::string NumberedMarkers(const std::string& sql) {
  std::string out;
  int n = 0;
  for (char c : sql) {
    if (c == '?') {
      out += "$" + std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

long long AffectedRows(const PGresult* result) {
  const char* text = PQcmdTuples(const_cast<PGresult*>(result));
  // PQcmdTuples gives an empty string for commands that report no row count.
  if (text == nullptr || *text == '\0') return -1;
  return std::atoll(text);
}

long long SessionExecutor::Execute(const std::string& sql, std::span<const Variant> parameters) {
  Parameters p;
  // Uses the one-argument Add, so each parameter is typed by the value's own kind.
  for (const Variant& v : parameters) p.Add(v);
  Result result = session_.ExecParams(NumberedMarkers(sql), p, "Executor.Execute");
  return AffectedRows(result.get());
}

std::vector<std::vector<Variant>> SessionExecutor::Query(const std::string& sql,
                                                         std::span<const Variant> parameters) {
  Parameters p;
  for (const Variant& v : parameters) p.Add(v);
  Result result = session_.ExecParams(NumberedMarkers(sql), p, "Executor.Query");
  std::vector<std::vector<Variant>> rows;
  // Every row is read into memory; the result is cleared when it goes out of scope at return.
  for (int r = 0; r < PQntuples(result.get()); ++r) {
    std::vector<Variant>& row = rows.emplace_back();
    for (int c = 0; c < PQnfields(result.get()); ++c) row.push_back(FieldValue(result.get(), r, c));
  }
  return rows;
}

}  // namespace qor::localdb::postgres
