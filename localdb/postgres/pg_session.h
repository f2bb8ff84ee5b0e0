// libpq behind the layer's native paths on psqlODBC's databases: the owner of a session,
// errors as psqlODBC reports them, parameters and values as psqlODBC sends and reads them.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/variant.h"
#include "localdb/executor.h"
#include "localdb/odbc/data_source.h"
#include "localdb/statement.h"

namespace qor::localdb::postgres {

// A result, cleared by the destructor.
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Parameters in libpq's text form.
class Parameters {
 public:
  // As psqlODBC binds the value's own kind: whole numbers as bigint, Booleans as integer,
  // doubles as double precision (their shortest text), date-times as timestamp; text (and
  // Null) untyped, for the server to read as the column it meets.
  void Add(const Variant& value);
  // As the column stores it (StoredAsOf), untyped: the server reads it as the column's type.
  void Add(const Variant& value, StoredAs as);
  void Clear();
  int size() const { return static_cast<int>(values_.size()); }
  const char* const* values();
  const Oid* types() const { return types_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<bool> null_;
  std::vector<const char*> values_;
  std::vector<Oid> types_;
};

// Appends a value's text as a column stores it (StoredAsOf): the form that COPY's text format
// and untyped parameters take. REQUIRES: the value is not Null.
void AppendStoredText(std::string& out, const Variant& value, StoredAs as);

// One libpq session on the database of an ODBC connection, closed by the destructor (the
// server then rolls back what is open).
class Session {
 public:
  explicit Session(const PostgresTarget& target);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  PGconn* get() const { return conn_; }
  // Runs a statement without parameters; raises its error.
  void Exec(const std::string& sql, const char* source);
  // Runs a statement with parameters; returns its result (rows, or the command's).
  Result ExecParams(const std::string& sql, Parameters& parameters, const char* source);
  // The result of a statement that has run, raised as an Error when it failed.
  Result Check(PGresult* result, const char* source);
  bool InTransaction() const;

  [[noreturn]] void Fail(const char* source);

 private:
  PGconn* conn_ = nullptr;
};

// The value of a result's field, as psqlODBC gives a column of that type (Statement::Get).
Variant FieldValue(const PGresult* result, int row, int column);

// "$1".. markers for "?" ones. REQUIRES: the SQL's only "?" are markers.
std::string NumberedMarkers(const std::string& sql);

// The rows a command affected (PQcmdTuples), -1 when it does not say.
long long AffectedRows(const PGresult* result);

// Runs statements on a session for a load's or changes' `finish`.
class SessionExecutor : public Executor {
 public:
  explicit SessionExecutor(Session& session) : session_(session) {}
  long long Execute(const std::string& sql, std::span<const Variant> parameters) override;
  std::vector<std::vector<Variant>> Query(const std::string& sql,
                                          std::span<const Variant> parameters) override;
  bool InTransaction() const override { return session_.InTransaction(); }

 private:
  Session& session_;
};

}  // namespace qor::localdb::postgres
