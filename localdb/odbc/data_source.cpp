#include "localdb/odbc/data_source.h"

#include <odbcinst.h>

#include "common/connection_string.h"
#include "common/text.h"
#include "localdb/odbc/odbc.h"

namespace qor::localdb {
namespace {

std::string ProfileValue(const std::string& section, const char* key) {
  char buffer[1024] = {0};
  SQLGetPrivateProfileString(section.c_str(), key, "", buffer, sizeof buffer, "odbc.ini");
  return buffer;
}

// The file name that the driver reports for the connection.
std::string DriverDatabaseName(const Connection& connection) {
  char buffer[4096] = {0};
  SQLSMALLINT length = 0;
  if (!Succeeded(SQLGetInfo(connection.handle().get(), SQL_DATABASE_NAME, buffer, sizeof buffer,
                            &length))) {
    return "";
  }
  return buffer;
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  bool same = std::filesystem::equivalent(a, b, ec);
  return !ec && same;
}

}  // namespace

std::optional<std::string> DataSourceValue(const std::string& connection_string,
                                           std::initializer_list<const char*> keys) {
  ConnectionString cs = ConnectionString::Parse(connection_string);
  for (const char* key : keys) {
    if (auto value = cs.Get(key); value && !value->empty()) return value;
  }
  std::optional<std::string> dsn = cs.Get("DSN");
  if (!dsn || dsn->empty()) return std::nullopt;
  for (const char* key : keys) {
    std::string value = ProfileValue(*dsn, key);
    if (!value.empty()) return value;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> SqliteFileOf(const Connection& connection) {
  if (connection.dialect() != Dialect::kSqlite) return std::nullopt;
  std::optional<std::string> file = DataSourceValue(connection.connection_string(), {"Database"});
  if (!file) return std::nullopt;
  // The driver's own word on the file settles it: a name it read differently (a path relative
  // to another folder, a key this reading does not know) must not send rows elsewhere.
  if (!SameFile(*file, DriverDatabaseName(connection))) return std::nullopt;
  return std::filesystem::absolute(*file);
}

std::string SqliteSynchronousOf(const Connection& connection) {
  std::string value =
      Trim(DataSourceValue(connection.connection_string(), {"SyncPragma"}).value_or("NORMAL"));
  for (const char* known : {"OFF", "NORMAL", "FULL", "EXTRA"}) {
    if (EqualsIgnoreCase(value, known)) return known;
  }
  return "NORMAL";
}

std::optional<PostgresTarget> PostgresTargetOf(const Connection& connection) {
  if (connection.dialect() != Dialect::kPostgres) return std::nullopt;
  const std::string& cs = connection.connection_string();
  PostgresTarget target;
  target.host = DataSourceValue(cs, {"Servername", "Server"}).value_or("localhost");
  target.port = DataSourceValue(cs, {"Port"}).value_or("5432");
  target.database = DataSourceValue(cs, {"Database"}).value_or("");
  target.user = DataSourceValue(cs, {"UID", "Username", "User"}).value_or("");
  // The connection string's password (the worker adds $QOR_DB_PASSWORD to it), else the one
  // that the data source keeps for the driver.
  target.password = DataSourceValue(cs, {"PWD", "Password"}).value_or("");
  target.sslmode = DataSourceValue(cs, {"SSLmode", "sslmode"}).value_or("");
  if (target.database.empty()) return std::nullopt;
  return target;
}

}  // namespace qor::localdb
