// The test run's environment: its private ODBC configuration, the PostgreSQL server that the
// run started (testing/test_env.sh) and fresh databases on both.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/date_time.h"
#include "localdb/connection.h"

namespace qor::testing {

enum class Backend { kSqlite, kPostgres };

inline const char* BackendName(Backend b) {
  return b == Backend::kSqlite ? "SQLite" : "PostgreSQL";
}
// Names the backend in test names and failure messages.
inline void PrintTo(Backend b, std::ostream* os) { *os << BackendName(b); }
inline const std::vector<Backend>& AllBackends() {
  static const std::vector<Backend> all = {Backend::kSqlite, Backend::kPostgres};
  return all;
}

// The values that test_env.sh wrote.
struct TestEnv {
  std::filesystem::path dir;  // the environment's folder
  std::filesystem::path odbc_dir;
  std::filesystem::path sqlite_dir;
  std::string pg_host;
  int pg_port = 0;
  std::string pg_user;
  std::string pg_password;
  std::filesystem::path pg_bindir;
  std::filesystem::path pg_dir;  // the server's files (its data directory is pg_dir/data)
  std::filesystem::path locale_dir;  // holds kCommaLocale
  // The directory server (slapd) of the run, holding testdata/directory.ldif; reading needs a
  // bind as ldap_bind_dn.
  std::string ldap_uri;
  std::string ldap_bind_dn;
  std::string ldap_password;

  static const TestEnv& Get();
};

// Points unixODBC at the run's private configuration (ODBCSYSINI, ODBCINI) and fixes the
// locale to C. Called by the tests' main before anything else.
void InitializeTestProcess();

// The system DSNs of the private configuration.
inline constexpr const char* kSqliteDsn = "qor_sqlite";
inline constexpr const char* kPostgresDsn = "qor_pg";

// A new, empty database of its own for one test; dropped (PostgreSQL) or deleted (SQLite) by
// the destructor.
class TestDatabase {
 public:
  // `with_schema`: run the local database's SQL script in it.
  explicit TestDatabase(Backend backend, bool with_schema = true);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  Backend backend() const { return backend_; }
  // The database's name: the PostgreSQL database, or the SQLite file's stem.
  const std::string& name() const { return name_; }
  // "DSN=...;UID=...;PWD=...;Database=..." reaching this database.
  const std::string& connection_string() const { return connection_string_; }
  // The SQLite file (empty for PostgreSQL).
  const std::filesystem::path& file() const { return file_; }

  // A new open connection to the database.
  std::unique_ptr<localdb::Connection> Connect() const;

 private:
  Backend backend_;
  std::string name_;
  std::string connection_string_;
  std::filesystem::path file_;
};

// A login role of its own on the test server, with a password of the test's choosing; dropped
// by the destructor (after the databases it was granted on).
class PostgresTestRole {
 public:
  explicit PostgresTestRole(std::string password);
  ~PostgresTestRole();
  PostgresTestRole(const PostgresTestRole&) = delete;
  PostgresTestRole& operator=(const PostgresTestRole&) = delete;

  // Every right on every table of the database.
  void GrantTables(const TestDatabase& db) const;
  const std::string& name() const { return name_; }
  const std::string& password() const { return password_; }

 private:
  std::string name_;
  std::string password_;
};

// A connection to PostgreSQL's maintenance database, for creating and dropping databases.
std::string PostgresMaintenanceConnectionString();

// Statements of an SQL script: split at ";" ending a line, "--" comments removed.
std::vector<std::string> SplitSqlScript(const std::string& text);
// Runs every statement of the script file on the connection.
void RunSqlScript(localdb::Connection& connection, const std::filesystem::path& script);
// The local database's script.
std::filesystem::path LocalSchemaPath();
// A unique name for a test object: prefix + process id + a counter.
std::string UniqueName(const std::string& prefix);
// A folder of its own under the system's temporary directory, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets (or, given none, removes) an environment variable until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Fixes the time that the process reads (common/clock.h) at the local date-time `now` until
// the end of the scope; Advance moves it on.
class ScopedClock {
 public:
  explicit ScopedClock(const DateTime& now);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

  void Advance(std::int64_t seconds) { clock_.AdvanceSeconds(seconds); }

 private:
  FixedClock clock_;
};

// A locale whose decimal separator is a comma, compiled into TestEnv::locale_dir.
inline constexpr const char* kCommaLocale = "de_DE.UTF-8";

// Sets the process's LC_NUMERIC to kCommaLocale until the end of the scope (back to "C"
// then), as a user's locale would set it for the worker. Throws std::runtime_error when the
// locale cannot be set or writes no comma.
class ScopedCommaDecimalLocale {
 public:
  ScopedCommaDecimalLocale();
  ~ScopedCommaDecimalLocale();
  ScopedCommaDecimalLocale(const ScopedCommaDecimalLocale&) = delete;
  ScopedCommaDecimalLocale& operator=(const ScopedCommaDecimalLocale&) = delete;

 private:
  ScopedEnv locpath_;
};

// The test data file `name` of testing/testdata, shared by several tests.
std::filesystem::path TestDataPath(const std::string& name);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& text);

// Rows as text, a line each with every value's DebugString: two sets of rows compare equal
// exactly when they hold the same values of the same kinds, and a failure shows both.
std::string DescribeRows(const std::vector<std::vector<Variant>>& rows);

}  // namespace qor::testing
