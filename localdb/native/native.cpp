/*
 * Gives the native backends the SQL text and column lookups that their table loads and changes
 * share, and picks which backend serves a connection. Column names are matched to the connection's
 * description of the table without regard to case and turned into positions, so each statement and
 * the rows bound to it follow one column order. Statements get "?" markers or, when numbered,
 * "$1".. markers in the order their parameters must be bound. The fixed backend table is searched
 * by dialect, and only on the native path.
 */
#include "localdb/native/native.h"

#include <algorithm>
#include <array>

#include "common/error.h"
#include "common/text.h"

namespace qor::localdb::native {
namespace {

// A dialect's connections go to its backend and to no other: a backend that cannot locate the
// database hands the work to ODBC, since another backend would not reach that database either.
constexpr std::array kBackends = {
    Backend{Dialect::kSqlite, "sqlite3", SqliteTableLoad, SqliteTableChanges, SqliteReadSession},
    Backend{Dialect::kPostgres, "libpq", PostgresTableLoad, PostgresTableChanges,
            PostgresReadSession},
};

// Linear search; the first column whose name matches without regard to case wins, and an unknown
// name throws an error naming both the table and the column.
std::size_t PositionOf(const std::vector<ColumnInfo>& columns, const std::string& table,
                       std::string_view name, const char* source) {
  auto it = std::find_if(columns.begin(), columns.end(),
                         [&](const ColumnInfo& c) { return EqualsIgnoreCase(c.name, name); });
  if (it == columns.end()) {
    throw Error(kDatabaseError, source,
                "Table " + table + " has no column '" + std::string(name) + "'");
  }
  return static_cast<std::size_t>(it - columns.begin());
}

// Hands out the statement's parameter markers in order.
class Marks {
 public:
  explicit Marks(bool numbered) : numbered_(numbered) {}
  // Numbered markers count across calls on one Marks: three calls give "$1", "$2", "$3".
  std::string Next() { return numbered_ ? "$" + std::to_string(++count_) : "?"; }

 private:
  bool numbered_;
  int count_ = 0;
};

// An empty list of positions gives an empty string, so the statement has no WHERE and applies to
// every row.
std::string Condition(const std::vector<ColumnInfo>& columns,
                      const std::vector<std::size_t>& positions, Marks& marks) {
  std::string where;
  for (std::size_t p : positions) {
    where += where.empty() ? " WHERE " : " AND ";
    where += QuoteName(columns[p].name) + " = " + marks.Next();
  }
  return where;
}

// Writes `value` in `width` digits at `at`.
void PutDigits(char* at, int value, int width) {
  // Fills from the last position back, so 7 in width 2 gives "07"; digits beyond `width` are
  // dropped.
  for (int i = width - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

}  // namespace

void AppendDateTimeText(std::string& out, const DateTime& value) {
  CivilTime c = value.ToCivil();
  // PutDigits would drop digits here (12345 in four places gives "2345"), so such years are
  // written as their full number.
  if (c.year < 0 || c.year > 9999) {
    out += std::to_string(c.year);
  } else {
    char year[4];
    PutDigits(year, c.year, 4);
    out.append(year, 4);
  }
  // "-MM-DD hh:mm:ss", filled in place and appended at once.
  char rest[] = "-MM-DD hh:mm:ss";
  // Offsets 1, 4, 7, 10 and 13 land on the MM, DD, hh, mm and ss placeholders; the last append
  // leaves out the terminating null, giving 15 characters.
  PutDigits(rest + 1, c.month, 2);
  PutDigits(rest + 4, c.day, 2);
  PutDigits(rest + 7, c.hour, 2);
  PutDigits(rest + 10, c.minute, 2);
  PutDigits(rest + 13, c.second, 2);
  out.append(rest, sizeof rest - 1);
}

std::vector<ColumnInfo> NamedColumns(Connection& connection, const std::string& table,
                                     const std::vector<std::string>& names, const char* source) {
  // The name is checked before the connection is asked to describe the table.
  if (!IsSqlIdentifier(table)) {
    throw Error(kDatabaseError, source, "Not a table name: '" + table + "'");
  }
  if (names.empty()) throw Error(kDatabaseError, source, "No columns to write in " + table);
  const std::vector<ColumnInfo>& all = connection.TableColumns(table);
  std::vector<ColumnInfo> named;
  // The result follows the order of `names`, and a name given twice gives its column twice.
  for (const std::string& name : names) named.push_back(all[PositionOf(all, table, name, source)]);
  return named;
}

std::string DeleteReplacedSql(const std::vector<ColumnInfo>& columns, const std::string& table,
                              const std::optional<ReplacedRows>& replaced, bool numbered,
                              const char* source) {
  // No `replaced` means the load replaces the whole table; values that are present but empty mean
  // nothing is deleted, and the caller gets "".
  if (!replaced) return "DELETE FROM " + table;
  if (replaced->values.empty()) return "";
  const ColumnInfo& column = columns[PositionOf(columns, table, replaced->column, source)];
  Marks marks(numbered);
  std::string list;
  // One marker per value: three values, numbered, give "$1, $2, $3".
  for (std::size_t i = 0; i < replaced->values.size(); ++i) {
    list += (i ? ", " : "") + marks.Next();
  }
  return "DELETE FROM " + table + " WHERE " + QuoteName(column.name) + " IN (" + list + ")";
}

ChangeStatements::ChangeStatements(Connection& connection, const std::string& table,
                                   const std::vector<std::string>& delete_names,
                                   const std::vector<std::string>& find_names, bool numbered) {
  const char* source = "TableChanges";
  if (!IsSqlIdentifier(table)) {
    throw Error(kDatabaseError, source, "Not a table name: '" + table + "'");
  }
  columns = connection.TableColumns(table);
  for (const std::string& name : delete_names) {
    delete_key.push_back(PositionOf(columns, table, name, source));
  }
  for (const std::string& name : find_names) {
    find_key.push_back(PositionOf(columns, table, name, source));
  }
  for (const std::string& name : connection.PrimaryKey(table)) {
    primary_key.push_back(PositionOf(columns, table, name, source));
  }
  // The update's WHERE is built from the primary key, so a table without one cannot be changed
  // here.
  if (primary_key.empty()) {
    throw Error(kDatabaseError, source, "Table " + table + " has no primary key");
  }

  std::string names, values, sets;
  // Insert and update each number their own markers from $1.
  Marks insert_marks(numbered), update_marks(numbered);
  for (const ColumnInfo& c : columns) {
    if (!names.empty()) {
      names += ", ";
      values += ", ";
      sets += ", ";
    }
    names += QuoteName(c.name);
    values += insert_marks.Next();
    sets += QuoteName(c.name) + " = " + update_marks.Next();
  }
  // Delete and find are separate statements, so each numbers its markers from $1.
  Marks delete_marks(numbered), find_marks(numbered);
  delete_sql = "DELETE FROM " + table + Condition(columns, delete_key, delete_marks);
  find_sql = "SELECT " + names + " FROM " + table + Condition(columns, find_key, find_marks);
  insert_sql = "INSERT INTO " + table + " (" + names + ") VALUES (" + values + ")";
  // update_marks continues after the SET markers: for columns k, v with key k this gives SET k =
  // $1, v = $2 WHERE k = $3, with the names quoted.
  update_sql = "UPDATE " + table + " SET " + sets + Condition(columns, primary_key, update_marks);
}

std::vector<Variant> ChangeStatements::UpdateParameters(std::span<const Variant> stored,
                                                        std::span<const Variant> row) const {
  std::vector<Variant> parameters(row.begin(), row.end());
  // The key values come from `stored`, the row as it was read, so an update can also change the
  // key columns themselves.
  for (std::size_t p : primary_key) parameters.push_back(stored[p]);
  return parameters;
}

void ChangeStatements::CheckRow(std::span<const Variant> row, const char* source) const {
  // The width is checked first so that the loop below indexes `columns` only within its bounds.
  if (row.size() != columns.size()) {
    throw Error(kDatabaseError, source,
                "A row of " + std::to_string(row.size()) + " values for " +
                    std::to_string(columns.size()) + " columns");
  }
  for (std::size_t i = 0; i < row.size(); ++i) CheckValueFits(columns[i], row[i], source);
}

std::span<const Backend> Backends() { return kBackends; }

const Backend* BackendFor(const Connection& connection, AccessPath path) {
  // Only the native path has a backend; otherwise null is returned and the ODBC path is used.
  if (path != AccessPath::kNative) return nullptr;
  for (const Backend& backend : kBackends) {
    if (backend.dialect == connection.dialect()) return &backend;
  }
  return nullptr;
}

}  // namespace qor::localdb::native
