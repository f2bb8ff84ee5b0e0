// The login that "OK" runs: the field checks, the log directory, the company number from the
// directory, the connection, the company check, config.ini, and the main window's opening.
// Kept apart from the window so that tests reach every step without one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "common/prompt.h"
#include "console/rules/login_settings.h"

namespace qor::console {

// The main window's caption with the database that the login reports: " - DataBase: " and the
// database field as typed when that field, trimmed, is not empty; else the reported database
// when it is not blank; else the caption alone.
std::string MainWindowCaption(const std::string& caption, const std::string& database_field,
                              const std::string& reported_database);

// The ERP company that the bus component serves, from the directory ($QOR_DIRECTORY), as the
// 32-bit whole number that the company check compares. Throws Error with the directory's own
// description when it fails, or when the number does not fit.
std::int32_t LookupCompany(const std::string& busComponentName);

class Login {
 public:
  enum class Outcome {
    kStay,        // the login did not pass; the window stays, enabled, with its fields
    kLoggedIn,    // the main window is open: the login window closes
    kEndProgram,  // the company check failed: the program ends, config.ini unwritten
  };

  // What the login reaches outside itself; each has a real default but the window opener.
  struct Steps {
    // Step 8: the company number of the bus component.
    std::function<std::int32_t(const std::string& busComponentName)> lookup_company = LookupCompany;
    // Step 6 and after: the busy pointer and the disabled window while it runs (true), and
    // back (false).
    std::function<void(bool busy)> set_busy = [](bool) {};
    // Step 12: opens and shows the main window with the kept settings and its caption (made
    // with MainWindowCaption). Throws Error when it cannot.
    std::function<void(const LoginSettings& settings, const std::string& database_field,
                       const std::string& reported_database)>
        open_main_window;
  };

  // REQUIRES: `prompt` outlives the login; steps.open_main_window is set.
  Login(Prompt& prompt, std::filesystem::path config_file, Steps steps);

  // Runs the login for the fields as typed and says how it ended. Every message goes through
  // the prompt; nothing is thrown.
  Outcome Run(const LoginFields& fields);

  // The values kept from the last login that reached the connection (LoginSettings).
  const LoginSettings& settings() const { return settings_; }
  // The database that the connection reported (after a login that reached it).
  const std::string& reported_database() const { return reported_database_; }

 private:
  bool CheckFields(const LoginFields& fields);
  bool CheckLogDirectory(const std::string& typed);

  Prompt& prompt_;
  std::filesystem::path config_file_;
  Steps steps_;
  LoginSettings settings_;
  std::string reported_database_;
};

// The texts of the login's messages.
inline constexpr const char* kNoDsnMessage = "DSN should be specified";
inline constexpr const char* kNoConnectionMessage =
    "Connection string to LDAP Server Must be filled";
inline constexpr const char* kNoOrganizationMessage =
    "Organization string to LDAP Server Must be filled";
inline constexpr const char* kNoLogDirectoryMessage = "Log Directory should be specified";
inline constexpr const char* kLogDirectoryErrorMessage =
    "Error in Log Directory Name.\r\nEnsure that a fully valid pathname is entered";
inline constexpr const char* kConnectErrorMessage =
    "Error while connecting to the Database.\r\nCheck the DSN, Database, User Name and Password "
    "for validness";
// "Directory " + the field as typed + " doesn't exist" + line break + "Create directory?".
std::string CreateDirectoryQuestion(const std::string& typed);
// A field (by its label) that holds a comma, which the workers' command line cannot carry.
std::string CommaMessage(const std::string& label);
// The conflict between the directory's company and the one the database was filled from.
std::string ConflictMessage(std::int32_t companyno, const std::string& reported_database);

}  // namespace qor::console
