/*
 * Provides the shared setup of the test processes: the run's settings, read once from the env
 * file; scoped overrides of the clock, the numeric locale and environment variables; unique names
 * for folders, databases and roles; and creating, filling and dropping SQLite or PostgreSQL test
 * databases. Most helpers call TestEnv::Get, so the env file and both password files must exist
 * before the first of them runs.
 */
#include "testing/test_env.h"

#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>

#include "common/connection_string.h"
#include "common/text.h"
#include "erp/java_date.h"

namespace qor::testing {
namespace fs = std::filesystem;

// The local time becomes an instant times 1000 in clock_, whose address SetClock keeps until the
// destructor clears it, so the object must outlive every read of the clock.
ScopedClock::ScopedClock(const DateTime& now) : clock_(erp::InstantOfLocal(now) * 1000) {
  SetClock(&clock_);
}

ScopedClock::~ScopedClock() { SetClock(nullptr); }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out << text;
}

const TestEnv& TestEnv::Get() {
  // Built once per process; if building throws, the next call tries again.
  static const TestEnv env = [] {
    TestEnv e;
    const char* override_dir = std::getenv("QOR_TEST_ENV");
    e.dir = override_dir ? fs::path(override_dir) : fs::path(QOR_TEST_ENV_DIR);
    std::map<std::string, std::string> values;
    std::istringstream lines(ReadFile(e.dir / "env"));
    std::string line;
    while (std::getline(lines, line)) {
      auto eq = line.find('=');
      // Lines without '=' are skipped, a later key wins, and the value keeps everything after the
      // first '=': "A=b=c" gives A the value "b=c".
      if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    e.odbc_dir = values["ODBC_DIR"];
    e.sqlite_dir = values["SQLITE_DIR"];
    e.pg_host = values["PG_HOST"];
    // A missing or non-numeric port becomes 0.
    e.pg_port = std::atoi(values["PG_PORT"].c_str());
    e.pg_user = values["PG_USER"];
    e.pg_bindir = values["PG_BINDIR"];
    e.pg_dir = values["PG_DIR"];
    e.locale_dir = values["LOCALE_DIR"];
    // A missing key gives an empty path, which ReadFile rejects by throwing; the trailing newline
    // of the file is trimmed.
    e.pg_password = TrimSpace(ReadFile(values["PG_PASSWORD_FILE"]));
    e.ldap_uri = values["LDAP_URI"];
    e.ldap_bind_dn = values["LDAP_BIND_DN"];
    e.ldap_password = TrimSpace(ReadFile(values["LDAP_PASSWORD_FILE"]));
    return e;
  }();
  return env;
}

void InitializeTestProcess() {
  const TestEnv& env = TestEnv::Get();
  setenv("ODBCSYSINI", env.odbc_dir.c_str(), 1);
  setenv("ODBCINI", (env.odbc_dir / "user_odbc.ini").c_str(), 1);
  // The variable reaches started programs; setlocale changes this process.
  setenv("LC_ALL", "C", 1);
  std::setlocale(LC_ALL, "C");
}

// locpath_ is set in the initializer, before the body's setlocale reads LOCPATH.
ScopedCommaDecimalLocale::ScopedCommaDecimalLocale()
    : locpath_("LOCPATH", TestEnv::Get().locale_dir.string()) {
  // glibc reads LOCPATH at every setlocale.
  if (std::setlocale(LC_NUMERIC, kCommaLocale) == nullptr ||
      std::string(std::localeconv()->decimal_point) != ",") {
    // The destructor will not run after a throw, so the locale is put back here.
    std::setlocale(LC_NUMERIC, "C");
    throw std::runtime_error(std::string("cannot set LC_NUMERIC to ") + kCommaLocale + " from " +
                             TestEnv::Get().locale_dir.string());
  }
}

ScopedCommaDecimalLocale::~ScopedCommaDecimalLocale() { std::setlocale(LC_NUMERIC, "C"); }

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  // A variable that was unset is restored as unset, and one set to an empty value is restored as
  // empty.
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

// The pid separates concurrent processes, the salt separates reused pids, the counter separates
// calls: prefix "qt", pid 4242, salt 17, first call gives "qt4242_17_0".
std::string UniqueName(const std::string& prefix) {
  static std::atomic<int> counter{0};
  static const unsigned salt = std::random_device{}() % 100000;
  return prefix + std::to_string(getpid()) + "_" + std::to_string(salt) + "_" +
         std::to_string(counter++);
}

TempDir::TempDir() {
  path_ = fs::temp_directory_path() / UniqueName("qor_test_");
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Errors are ignored so that the destructor never throws.
  fs::remove_all(path_, ignored);
}

std::string PostgresMaintenanceConnectionString() {
  const TestEnv& env = TestEnv::Get();
  return "DSN=" + std::string(kPostgresDsn) + ";UID=" + env.pg_user + ";PWD=" + env.pg_password +
         ";Database=postgres";
}

TestDatabase::TestDatabase(Backend backend, bool with_schema) : backend_(backend) {
  const TestEnv& env = TestEnv::Get();
  name_ = UniqueName("qt");
  if (backend == Backend::kSqlite) {
    file_ = env.sqlite_dir / (name_ + ".db");
    connection_string_ = "DSN=" + std::string(kSqliteDsn) + ";UID=;PWD=;Database=" + file_.string();
  } else {
    localdb::Connection admin;
    admin.Open(PostgresMaintenanceConnectionString());
    // The name goes into the SQL unquoted; UniqueName yields only the prefix, digits and
    // underscores.
    admin.Execute("CREATE DATABASE " + name_);
    connection_string_ = "DSN=" + std::string(kPostgresDsn) + ";UID=" + env.pg_user +
                         ";PWD=" + env.pg_password + ";Database=" + name_;
  }
  if (with_schema) {
    // The schema goes in over a connection of its own, closed at the end of this block.
    auto connection = Connect();
    RunSqlScript(*connection, LocalSchemaPath());
  }
}

TestDatabase::~TestDatabase() {
  try {
    if (backend_ == Backend::kSqlite) {
      std::error_code ignored;
      fs::remove(file_, ignored);
    } else {
      localdb::Connection admin;
      admin.Open(PostgresMaintenanceConnectionString());
      // FORCE lets the drop go ahead while connections to the database are still open.
      admin.Execute("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    }
  } catch (...) {
    // The server and its folder go away when the run ends.
  }
}

PostgresTestRole::PostgresTestRole(std::string password)
    : name_(UniqueName("qor_role_")), password_(std::move(password)) {
  localdb::Connection admin;
  admin.Open(PostgresMaintenanceConnectionString());
  // The password is quoted; the name, made by UniqueName, needs no quoting.
  admin.Execute("CREATE ROLE " + name_ + " LOGIN PASSWORD " + SqlQuote(password_));
}

PostgresTestRole::~PostgresTestRole() {
  try {
    localdb::Connection admin;
    admin.Open(PostgresMaintenanceConnectionString());
    admin.Execute("DROP ROLE IF EXISTS " + name_);
  } catch (...) {
    // The server and its roles go when the run ends.
  }
}

void PostgresTestRole::GrantTables(const TestDatabase& db) const {
  // The grant covers only the tables that exist at this moment.
  db.Connect()->Execute("GRANT ALL ON ALL TABLES IN SCHEMA public TO " + name_);
}

std::unique_ptr<localdb::Connection> TestDatabase::Connect() const {
  auto connection = std::make_unique<localdb::Connection>();
  connection->Open(connection_string_);
  return connection;
}

std::vector<std::string> SplitSqlScript(const std::string& text) {
  std::vector<std::string> statements;
  std::string current;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    auto comment = line.find("--");
    // A line is cut at its first "--".
    if (comment != std::string::npos) line = line.substr(0, comment);
    std::string trimmed = TrimSpace(line);
    if (trimmed.empty()) continue;
    current += trimmed + "\n";
    // A statement ends at a line ending in ';', which is dropped: the lines "CREATE TABLE t (", "
    // a INT -- id", ");" give "CREATE TABLE t (\na INT\n)".
    if (trimmed.back() == ';') {
      current = TrimSpace(current);
      current.pop_back();
      statements.push_back(current);
      current.clear();
    }
  }
  // A last statement without ';' is still kept.
  if (!TrimSpace(current).empty()) statements.push_back(TrimSpace(current));
  return statements;
}

void RunSqlScript(localdb::Connection& connection, const fs::path& script) {
  for (const std::string& statement : SplitSqlScript(ReadFile(script))) {
    connection.Execute(statement);
  }
}

fs::path LocalSchemaPath() { return QOR_LOCAL_SCHEMA; }

fs::path TestDataPath(const std::string& name) {
  return fs::path(QOR_SOURCE_DIR) / "testing" / "testdata" / name;
}

std::string DescribeRows(const std::vector<std::vector<Variant>>& rows) {
  std::string out;
  for (const auto& row : rows) {
    // Each cell is followed by " | " and each row by a newline; no rows gives an empty string.
    for (const Variant& v : row) out += DebugString(v) + " | ";
    out += "\n";
  }
  return out;
}

}  // namespace qor::testing
