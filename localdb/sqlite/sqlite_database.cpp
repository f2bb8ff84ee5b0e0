#include "localdb/sqlite/sqlite_database.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "common/text.h"
#include "localdb/connection.h"
#include "localdb/native/native.h"

namespace qor::localdb::sqlite {
namespace {

// What a result column's declared type makes of its values, as the driver maps declared types.
enum Kind { kUnknown = 0, kWhole, kReal, kStamp, kDay, kClock, kFlag, kChars };

Kind KindOfDeclared(const char* declared) {
  if (declared == nullptr) return kUnknown;
  std::string t = ToLower(TrimSpace(declared));
  auto starts = [&](const char* prefix) { return t.rfind(prefix, 0) == 0; };
  if (starts("interval")) return kChars;
  if (starts("int") || starts("bigint") || starts("smallint") || starts("tinyint") ||
      starts("mediumint")) {
    return kWhole;
  }
  if (starts("bit") || starts("bool")) return kFlag;
  if (starts("float") || starts("double") || starts("real") || starts("numeric") ||
      starts("decimal")) {
    return kReal;
  }
  if (starts("timestamp") || starts("datetime")) return kStamp;
  if (starts("date")) return kDay;
  if (starts("time")) return kClock;
  return kChars;
}

std::string_view ColumnText(sqlite3_stmt* stmt, int index) {
  const unsigned char* text = sqlite3_column_text(stmt, index);
  int bytes = sqlite3_column_bytes(stmt, index);
  return text == nullptr ? std::string_view()
                         : std::string_view(reinterpret_cast<const char*>(text),
                                            static_cast<std::size_t>(bytes));
}

// A number's text as the driver reads it (strtod): a value beyond the doubles' range becomes an
// infinity, one too small for them zero, where from_chars would leave them unread.
double TextDouble(std::string_view text) {
  double value = 0;
  std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), value);
  if (read.ec == std::errc::result_out_of_range) {
    long double wide = 0;
    std::from_chars(text.data(), text.data() + text.size(), wide);
    value = static_cast<double>(wide);
  }
  return value;
}

// Whether the shortest decimal that reads back as `value` has at most 15 significant digits:
// then SQLite's text of it (15 digits, correctly rounded) is that decimal, and reads back as
// `value`.
bool WrittenExactlyIn15Digits(double value) {
  char buffer[64];
  std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
  int digits = 0;
  bool leading = true;
  for (const char* c = buffer; c < written.ptr && *c != 'e'; ++c) {
    if (*c < '0' || *c > '9') continue;
    if (leading && *c == '0') continue;
    leading = false;
    ++digits;
  }
  return digits <= 15;
}

// A stored date-time: text as the driver writes it (or any ISO form), or a Julian day number.
DateTime StoredDateTime(sqlite3_stmt* stmt, int index) {
  if (sqlite3_column_type(stmt, index) == SQLITE_TEXT) {
    std::string_view text = ColumnText(stmt, index);
    std::optional<DateTime> parsed = DateTime::ParseIso(text);
    if (!parsed) parsed = DateTime::ParseIso(TrimSpace(text));
    if (parsed) return *parsed;
    throw Error(kDatabaseError, "sqlite3", "Not a date-time: '" + std::string(text) + "'", "22007",
                0);
  }
  double julian = sqlite3_column_double(stmt, index);
  auto seconds = static_cast<std::int64_t>(std::llround((julian - 2440587.5) * 86400.0));
  // 1970-01-01 is day 25569 of DateTime's count.
  return DateTime::FromSeconds(seconds + 25569LL * 86400);
}

}  // namespace

Error SqliteError(sqlite3* db, int rc, const std::string& source) {
  std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  Error error(kDatabaseError, source, message, "HY000", rc & 0xff);
  if (db == nullptr) return error;
  // Another process's lock can only be on the local database: attached as "dest" to a load's
  // private staging database, else the connection's own file.
  const char* file = sqlite3_db_filename(db, "dest");
  if (file == nullptr || *file == '\0') file = sqlite3_db_filename(db, "main");
  return DescribeLock(error, std::string("the SQLite database ") + (file ? file : ""));
}

void FormatTimestamp(const DateTime& value, std::string& out) {
  out.clear();
  native::AppendDateTimeText(out, value);
  out += ".000";
}

std::string TimestampText(const DateTime& value) {
  std::string out;
  FormatTimestamp(value, out);
  return out;
}

Database::Database(const std::string& file, int flags, int busy_seconds) {
  // One thread uses a connection at a time: no lock around every call (SQLite's multi-thread
  // mode), which on a wide table is a lock for every value read or bound.
  int rc = sqlite3_open_v2(file.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    Error e = SqliteError(db_, rc, "sqlite3_open");
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw Error(e.number(), e.source(),
                "Cannot open the SQLite database " + (file.empty() ? "(staging)" : file) + ": " +
                    e.description(),
                e.sqlstate(), e.native());
  }
  sqlite3_extended_result_codes(db_, 1);
  busy_limit_ = std::chrono::seconds(busy_seconds);
  sqlite3_busy_handler(db_, &Database::WaitForLock, this);
}

int Database::WaitForLock(void* self, int tries) {
  auto* db = static_cast<Database*>(self);
  auto now = std::chrono::steady_clock::now();
  if (tries == 0) db->busy_since_ = now;
  if (now - db->busy_since_ >= db->busy_limit_) return 0;
  // Looked at again every few milliseconds, where SQLite's own wait backs off to a tenth of a
  // second: the copies of one timer tick take the write lock in turn, each for a short last
  // step, and a long back-off would leave the lock free while its next taker sleeps.
  std::this_thread::sleep_for(std::chrono::milliseconds(tries < 2 ? 1 : 3));
  return 1;
}

Database::~Database() {
  // Closing rolls back a transaction left open.
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

void Database::Exec(const std::string& sql, const char* source) {
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw SqliteError(db_, rc, source);
}

double Database::BeginImmediate(const char* source) {
  auto start = std::chrono::steady_clock::now();
  Exec("BEGIN IMMEDIATE", source);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Statement::Statement(Database& db, const std::string& sql, const char* source)
    : db_(db), source_(source) {
  int rc = sqlite3_prepare_v3(db.get(), sql.c_str(), static_cast<int>(sql.size()),
                              SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  if (rc != SQLITE_OK) throw SqliteError(db.get(), rc, source);
  scratch_.resize(static_cast<std::size_t>(sqlite3_bind_parameter_count(stmt_)));
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::Bind(int index, const Variant& value, StoredAs as) {
  int rc = SQLITE_OK;
  // Made texts stay in the parameter's own buffer until it is bound again.
  auto bind_made = [&](auto make) {
    std::string& kept = scratch_.at(static_cast<std::size_t>(index - 1));
    make(kept);
    return sqlite3_bind_text(stmt_, index, kept.data(), static_cast<int>(kept.size()),
                             SQLITE_STATIC);
  };
  if (value.IsNull()) {
    rc = sqlite3_bind_null(stmt_, index);
  } else {
    switch (as) {
      case StoredAs::kInteger:
        rc = sqlite3_bind_int64(stmt_, index, value.ToInteger());
        break;
      case StoredAs::kDouble:
        rc = sqlite3_bind_double(stmt_, index, value.ToDouble());
        break;
      case StoredAs::kDateTime:
        rc = bind_made([&](std::string& out) { FormatTimestamp(value.ToDateTime(), out); });
        break;
      case StoredAs::kText:
        if (const std::string* text = value.AsText()) {
          rc = sqlite3_bind_text(stmt_, index, text->data(), static_cast<int>(text->size()),
                                 SQLITE_STATIC);
        } else {
          rc = bind_made([&](std::string& out) { out = value.ToText(); });
        }
        break;
      case StoredAs::kAsGiven:
        switch (value.kind()) {
          case Variant::Kind::kInteger:
            rc = sqlite3_bind_int64(stmt_, index, *value.AsInteger());
            break;
          case Variant::Kind::kBoolean:
            rc = sqlite3_bind_int64(stmt_, index, *value.AsBoolean() ? 1 : 0);
            break;
          case Variant::Kind::kDouble:
            rc = sqlite3_bind_double(stmt_, index, *value.AsDouble());
            break;
          case Variant::Kind::kDateTime:
            rc = bind_made([&](std::string& out) { FormatTimestamp(*value.AsDateTime(), out); });
            break;
          case Variant::Kind::kText:
            rc = sqlite3_bind_text(stmt_, index, value.AsText()->data(),
                                   static_cast<int>(value.AsText()->size()), SQLITE_STATIC);
            break;
          case Variant::Kind::kNull:
            rc = sqlite3_bind_null(stmt_, index);
            break;
        }
        break;
    }
  }
  if (rc != SQLITE_OK) throw SqliteError(db_.get(), rc, source_);
}

void Statement::Bind(std::span<const Variant> values) {
  for (std::size_t i = 0; i < values.size(); ++i) Bind(static_cast<int>(i + 1), values[i]);
}

void Statement::BindColumnOf(int index, Statement& from, int column) {
  int rc = sqlite3_bind_value(stmt_, index, sqlite3_column_value(from.stmt_, column));
  if (rc != SQLITE_OK) throw SqliteError(db_.get(), rc, source_);
}

bool Statement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Error e = SqliteError(db_.get(), rc, source_);
  sqlite3_reset(stmt_);
  throw e;
}

void Statement::Reset() { sqlite3_reset(stmt_); }

long long Statement::Run() {
  while (Step()) {
  }
  long long changed = sqlite3_changes64(db_.get());
  Reset();
  return changed;
}

Variant Statement::Column(int index) {
  Variant value;
  ColumnInto(index, value);
  return value;
}

void Statement::ColumnInto(int index, Variant& out) {
  if (kinds_.empty()) {
    kinds_.resize(static_cast<std::size_t>(column_count()));
    for (int i = 0; i < column_count(); ++i) {
      kinds_[static_cast<std::size_t>(i)] = KindOfDeclared(sqlite3_column_decltype(stmt_, i));
    }
  }
  int stored = sqlite3_column_type(stmt_, index);
  if (stored == SQLITE_NULL) {
    out = Variant();
    return;
  }
  switch (kinds_[static_cast<std::size_t>(index)]) {
    case kWhole:
      if (stored == SQLITE_TEXT) {
        std::string_view text = ColumnText(stmt_, index);
        long long value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        out = Variant(value);
        return;
      }
      out = Variant(static_cast<long long>(sqlite3_column_int64(stmt_, index)));
      return;
    case kFlag:
      out = Variant(sqlite3_column_int64(stmt_, index) != 0);
      return;
    case kReal: {
      // The driver reads a number through its text, which SQLite writes with 15 significant
      // digits: 0.1 + 0.2 reads back as 0.3. A double that 15 digits write exactly reads back
      // as itself, and a whole number as its nearest double, without the text.
      if (stored == SQLITE_FLOAT) {
        double value = sqlite3_column_double(stmt_, index);
        if (WrittenExactlyIn15Digits(value)) {
          out = Variant(value);
          return;
        }
      } else if (stored == SQLITE_INTEGER) {
        out = Variant(static_cast<double>(sqlite3_column_int64(stmt_, index)));
        return;
      }
      out = Variant(TextDouble(ColumnText(stmt_, index)));
      return;
    }
    case kStamp:
      out = Variant(StoredDateTime(stmt_, index));
      return;
    case kDay:
      out = Variant(StoredDateTime(stmt_, index).Date());
      return;
    case kClock: {
      DateTime t = StoredDateTime(stmt_, index);
      out = Variant(DateTime::FromSeconds(t.SecondsOfDay()));
      return;
    }
    case kChars:
      out.AssignText(ColumnText(stmt_, index));
      return;
    default:
      // No declared type (an expression): the value as stored.
      switch (stored) {
        case SQLITE_INTEGER:
          out = Variant(static_cast<long long>(sqlite3_column_int64(stmt_, index)));
          return;
        case SQLITE_FLOAT: {
          out = Variant(TextDouble(ColumnText(stmt_, index)));
          return;
        }
        default:
          out.AssignText(ColumnText(stmt_, index));
          return;
      }
  }
}

std::vector<Variant> Statement::Row() {
  std::vector<Variant> row;
  int count = column_count();
  row.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) row.push_back(Column(i));
  return row;
}

void Statement::ReadRow(std::vector<Variant>& row) {
  int count = column_count();
  row.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) ColumnInto(i, row[static_cast<std::size_t>(i)]);
}

long long DatabaseExecutor::Execute(const std::string& sql, std::span<const Variant> parameters) {
  Statement statement(db_, sql, "Executor.Execute");
  statement.Bind(parameters);
  return statement.Run();
}

std::vector<std::vector<Variant>> DatabaseExecutor::Query(const std::string& sql,
                                                          std::span<const Variant> parameters) {
  Statement statement(db_, sql, "Executor.Query");
  statement.Bind(parameters);
  std::vector<std::vector<Variant>> rows;
  while (statement.Step()) rows.push_back(statement.Row());
  statement.Reset();
  return rows;
}

}  // namespace qor::localdb::sqlite
