/*
 * Helpers for database-creation tests: listing the tables a schema script declares and the tables
 * a live connection holds, both lowercased and sorted so the two lists compare directly; finding
 * and dropping PostgreSQL databases; and writing private ODBC configuration folders, reading ini
 * sections and writing executable scripts. Each PostgreSQL helper opens its own admin connection
 * to the maintenance database for one statement.
 */
#include "testing/dbcreate_testing.h"

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "common/text.h"
#include "localdb/statement.h"
#include "testing/test_env.h"

namespace qor::dbcreate::testing {
namespace fs = std::filesystem;
using qor::testing::TestEnv;

std::vector<std::string> ScriptTables() {
  std::string script = qor::testing::ReadFile(qor::testing::LocalSchemaPath());
  // Captures the name after CREATE TABLE, with or without IF NOT EXISTS, in any case: "create
  // table if not exists TSTables (" yields "tstables". A schema-qualified name yields only the
  // part before the dot, and duplicates are kept.
  std::regex create(R"(CREATE\s+TABLE\s+(?:IF\s+NOT\s+EXISTS\s+)?(\w+))", std::regex::icase);
  std::vector<std::string> tables;
  for (std::sregex_iterator it(script.begin(), script.end(), create), end; it != end; ++it) {
    tables.push_back(ToLower((*it)[1].str()));
  }
  std::sort(tables.begin(), tables.end());
  return tables;
}

std::vector<std::string> TablesOf(localdb::Connection& connection) {
  // The non-SQLite branch reads only the public schema, so tables in other schemas are not listed.
  std::string sql = connection.dialect() == localdb::Dialect::kSqlite
                        ? "SELECT name FROM sqlite_master WHERE type = 'table'"
                        : "SELECT table_name FROM information_schema.tables "
                          "WHERE table_schema = 'public'";
  std::vector<std::string> tables;
  for (const auto& row : connection.Query(sql)) tables.push_back(ToLower(row[0].ToText()));
  std::sort(tables.begin(), tables.end());
  return tables;
}

std::string PostgresServerName() {
  return TestEnv::Get().pg_host + ":" + std::to_string(TestEnv::Get().pg_port);
}

bool PostgresDatabaseExists(const std::string& name) {
  localdb::Connection admin;
  admin.Open(qor::testing::PostgresMaintenanceConnectionString());
  // A missing database gives an empty result and so false.
  return !admin.Query("SELECT 1 FROM pg_database WHERE datname = ?", {name}).empty();
}

void DropPostgresDatabase(const std::string& name) {
  localdb::Connection admin;
  admin.Open(qor::testing::PostgresMaintenanceConnectionString());
  // A database name cannot be a bound parameter, so it is quoted with QuoteName; WITH (FORCE) ends
  // other sessions on it so that an open connection does not make the drop fail.
  admin.Execute("DROP DATABASE IF EXISTS " + localdb::QuoteName(name) + " WITH (FORCE)");
}

PostgresDatabases::~PostgresDatabases() {
  // A failure on one name does not stop the drops of the rest, and nothing escapes the destructor.
  for (const std::string& name : names_) {
    try {
      DropPostgresDatabase(name);
    } catch (...) {
      // The server goes away with the test run.
    }
  }
}

void MakeOdbcConfig(const fs::path& folder, bool with_odbc_ini,
                    const std::optional<std::string>& odbcinst_ini) {
  fs::create_directories(folder);
  const fs::path& source = TestEnv::Get().odbc_dir;
  qor::testing::WriteFile(
      folder / "odbcinst.ini",
      odbcinst_ini ? *odbcinst_ini : qor::testing::ReadFile(source / "odbcinst.ini"));
  if (with_odbc_ini) {
    qor::testing::WriteFile(folder / "odbc.ini", qor::testing::ReadFile(source / "odbc.ini"));
  }
  // The user file is always written empty, whatever the other two hold.
  qor::testing::WriteFile(folder / "user_odbc.ini", "");
}

std::vector<std::pair<std::string, std::string>> IniSection(const fs::path& file,
                                                            const std::string& section) {
  std::vector<std::pair<std::string, std::string>> keys;
  // A missing file gives an empty list, not an error.
  if (!fs::exists(file)) return keys;
  std::istringstream lines(qor::testing::ReadFile(file));
  std::string line;
  bool inside = false;
  while (std::getline(lines, line)) {
    std::string text = TrimSpace(line);
    if (text.starts_with('[')) {
      // Any line starting with '[' ends the current section; only an exact, case-sensitive match
      // of "[section]" turns reading on.
      inside = text == "[" + section + "]";
    } else if (inside && text.find('=') != std::string::npos) {
      // Splits at the first '=', so a value may hold '=' itself: "a = b=c" gives ("a", "b=c").
      std::size_t eq = text.find('=');
      keys.emplace_back(TrimSpace(text.substr(0, eq)), TrimSpace(text.substr(eq + 1)));
    }
  }
  return keys;
}

void WriteProgram(const fs::path& file, const std::string& text) {
  qor::testing::WriteFile(file, text);
  // Mode 0755: the owner may read, write and run the file, everyone else may read and run it.
  fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

}  // namespace qor::dbcreate::testing
