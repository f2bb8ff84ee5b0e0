// The login window's fields and `LoginSettings`, the values that a successful login keeps for
// the life of the console.
#pragma once

#include <string>

namespace qor::console {

// The login window's fields as typed, untrimmed. A new window holds one blank in the DSN and
// database fields and nothing in the others.
struct LoginFields {
  std::string dsn = " ";
  std::string database = " ";
  std::string userName;
  std::string password;
  std::string connection;
  std::string organization;
  std::string logDirectory;
};

// "cn=" + trimmed connection + ", o=" + trimmed organization: the name under which the ERP
// middleware serves the console's company.
std::string BusComponentName(const std::string& connection, const std::string& organization);

struct LoginSettings {
  std::string dsn;
  std::string userName;
  std::string password;  // kept in memory only
  std::string database;  // may be empty
  // The console's log directory; a history write that finds it blank makes it the system's
  // temporary directory for the rest of the run.
  std::string logDirectory;
  std::string busComponentName;
  // "DSN=...;UID=...;PWD=..." with the password, for the console's own connections only.
  std::string connectionString;

  // Every field trimmed; the connection string built with values that hold ";", "{" or "}"
  // braced.
  static LoginSettings FromFields(const LoginFields& fields);

  // The connection string that workers get: "DSN=...;UID=..." without the password, which
  // reaches them through their environment (kDbPasswordVariable) and never a command line.
  std::string WorkerConnectionString() const;
};

}  // namespace qor::console
