/*
 * Checks that config.ini exists and that ConfigFileProblem finds nothing wrong, then reads its
 * login fields, takes the password from the environment and opens the existing database with the
 * resulting connection string. Both file checks throw a validation Error naming config.ini.
 */
#include "console/session/configured_database.h"

#include <cstdlib>

#include "common/connection_string.h"
#include "common/error.h"
#include "common/text.h"
#include "console/rules/config_file.h"
#include "console/rules/login_settings.h"

namespace qor::console {

std::unique_ptr<localdb::Connection> OpenConfiguredDatabase(
    const std::filesystem::path& config_file) {
  std::error_code ec;
  // With the error_code overload, a path that cannot be inspected does not throw a filesystem
  // error; it is reported as no file.
  if (!std::filesystem::is_regular_file(config_file, ec)) {
    throw Error(kValidationError, "config.ini",
                "no " + std::string(kConfigFileName) + " at " + EchoInput(config_file.string()) +
                    " (a login in the window saves it; see --help)");
  }
  if (std::optional<std::string> problem = ConfigFileProblem(config_file)) {
    throw Error(kValidationError, "config.ini", *problem);
  }
  LoginFields fields;
  ReadConfigFile(config_file, fields);
  // When the variable is set, it replaces whatever ReadConfigFile put in the password; when unset,
  // the file's value stays.
  if (const char* password = std::getenv(kDbPasswordVariable)) fields.password = password;
  const LoginSettings settings = LoginSettings::FromFields(fields);
  auto connection = std::make_unique<localdb::Connection>();
  connection->Open(settings.connectionString, localdb::OpenMode::kExisting);
  if (!settings.database.empty()) connection->SetDefaultDatabase(settings.database);
  return connection;
}

}  // namespace qor::console
