// What an ODBC connection string reaches, read as the driver reads it: the string's own keys
// first, then its data source's entry in the driver manager's configuration (odbcinst's
// SQLGetPrivateProfileString: the user's odbc.ini, then the system's). The native sessions
// open the same database through the database's own client library with it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "localdb/connection.h"

namespace qor::localdb {

// The value of the first of `keys` that the connection string or its data source sets (keys
// without regard to case), or nothing.
std::optional<std::string> DataSourceValue(const std::string& connection_string,
                                           std::initializer_list<const char*> keys);

// The SQLite database file that an open connection of the SQLite3 driver works on: the
// "Database" of its connection string or data source, when the driver reports that same file
// (SQL_DATABASE_NAME). Nothing for another driver or when the two disagree.
std::optional<std::filesystem::path> SqliteFileOf(const Connection& connection);

// How the SQLite3 driver syncs the connection's database ("PRAGMA synchronous"): the
// connection string's or data source's SyncPragma when it is one of OFF, NORMAL, FULL or
// EXTRA (any case), else the driver's default, NORMAL. The native sessions write with the same.
std::string SqliteSynchronousOf(const Connection& connection);

// The server, port, database, user and password of an open connection of psqlODBC: its
// connection string's keys, else its data source's, as psqlODBC takes them (the worker puts
// $QOR_DB_PASSWORD into the connection string). Nothing for another driver.
struct PostgresTarget {
  std::string host;
  std::string port;
  std::string database;
  std::string user;
  std::string password;
  std::string sslmode;  // empty: libpq's default
};
std::optional<PostgresTarget> PostgresTargetOf(const Connection& connection);

}  // namespace qor::localdb
