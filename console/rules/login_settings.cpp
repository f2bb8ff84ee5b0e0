/*
 * Turns the typed login fields into the kept settings: every field trimmed, the bus component name
 * built from connection and organization, and the connection string built from the trimmed DSN,
 * user and password. WorkerConnectionString parses that string again and drops PWD.
 */
#include "console/rules/login_settings.h"

#include "common/connection_string.h"
#include "common/text.h"

namespace qor::console {

std::string BusComponentName(const std::string& connection, const std::string& organization) {
  return "cn=" + Trim(connection) + ", o=" + Trim(organization);
}

LoginSettings LoginSettings::FromFields(const LoginFields& fields) {
  LoginSettings s;
  s.dsn = Trim(fields.dsn);
  s.userName = Trim(fields.userName);
  s.password = Trim(fields.password);
  s.database = Trim(fields.database);
  s.logDirectory = Trim(fields.logDirectory);
  s.busComponentName = BusComponentName(fields.connection, fields.organization);
  // Built from the trimmed values, so blanks typed around the password are not part of it.
  s.connectionString = ConnectionString::Build(s.dsn, s.userName, s.password);
  return s;
}

std::string LoginSettings::WorkerConnectionString() const {
  ConnectionString cs = ConnectionString::Parse(connectionString);
  cs.Remove("PWD");
  return cs.ToString();
}

}  // namespace qor::console
