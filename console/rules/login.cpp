/*
 * Runs the login that the window's OK starts, in a fixed order: the field checks and the log
 * directory first, then, under a busy guard, the company lookup, the database connection, the
 * company comparison, the config file and the main window. Each failure ends in one message
 * through the prompt and an Outcome, and the outer catch in Run turns any exception from the steps
 * into a plain message. settings_ and reported_database_ are rewritten by every run that passes
 * the first two checks, so they describe the last such attempt even when it failed later. The free
 * functions build the caption and the message texts that the steps show.
 */
#include "console/rules/login.h"

#include <cstdio>
#include <limits>
#include <memory>

#include "common/error.h"
#include "common/error_numbers.h"
#include "common/text.h"
#include "console/rules/company_check.h"
#include "console/rules/config_file.h"
#include "directory/directory.h"
#include "localdb/connection.h"
#include "messaging/worker_command_line.h"

namespace qor::console {
namespace fs = std::filesystem;
namespace {

// The busy pointer and the disabled window from the moment the login starts its work until
// it returns, whichever way; a message shown on the way is shown with the window usable again.
class Busy {
 public:
  // Turns the busy state on at once; End or the destructor turns it off, and busy_ makes sure that
  // happens only once.
  explicit Busy(const std::function<void(bool)>& set) : set_(set) { set_(true); }
  ~Busy() { End(); }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
  // Called before every message so that the message appears with the window usable; the
  // destructor's later call then does nothing.
  void End() {
    if (busy_) set_(false);
    busy_ = false;
  }

 private:
  // Held by reference: the Busy must not outlive the function it was given, which in Run is the
  // member steps_.set_busy.
  const std::function<void(bool)>& set_;
  bool busy_ = true;
};

}  // namespace

// The typed field wins even when the connection reported another name, and it is used untrimmed.
// For example, " sales " gives "caption - DataBase:  sales ", because only the test trims.
std::string MainWindowCaption(const std::string& caption, const std::string& database_field,
                              const std::string& reported_database) {
  if (!Trim(database_field).empty()) return caption + " - DataBase: " + database_field;
  if (!Trim(reported_database).empty()) return caption + " - DataBase: " + reported_database;
  return caption;
}

std::int32_t LookupCompany(const std::string& busComponentName) {
  // The directory answers with a long long; a value outside int32, such as 2147483648, raises
  // kOverflow here rather than wrapping in the cast below.
  long long number = directory::LookupCompanyNumber(busComponentName);
  if (number < std::numeric_limits<std::int32_t>::min() ||
      number > std::numeric_limits<std::int32_t>::max()) {
    throw Error(kOverflow, "ERP directory",
                "The company number " + std::to_string(number) + " of the entry \"" +
                    busComponentName + "\" does not fit a 32-bit whole number");
  }
  return static_cast<std::int32_t>(number);
}

std::string CreateDirectoryQuestion(const std::string& typed) {
  return "Directory " + typed + " doesn't exist" + std::string(kCrLf) + "Create directory?";
}

std::string CommaMessage(const std::string& label) {
  return "The " + label + " must not hold a comma: the command line that starts each worker " +
         "separates its items by commas, so the worker would read every later item wrong.";
}

std::string ConflictMessage(std::int32_t companyno, const std::string& reported_database) {
  return "Data Synch Conflict: " + std::string(kCrLf) +
         "The Meridel Connection is configured to read data from company " +
         std::to_string(companyno) + " , " + std::string(kCrLf) + "whereas the database '" +
         reported_database + "'" + " contains data updated from a different company ";
}

Login::Login(Prompt& prompt, fs::path config_file, Steps steps)
    : prompt_(prompt), config_file_(std::move(config_file)), steps_(std::move(steps)) {}

// Two passes in order: the four required fields must not be blank, then six fields must each fit
// one command-line item. The first failure shows its one message and stops. The password is not in
// the second list: workers get it through their environment, not their command line.
bool Login::CheckFields(const LoginFields& fields) {
  const std::pair<const std::string*, const char*> checks[] = {
      {&fields.dsn, kNoDsnMessage},
      {&fields.connection, kNoConnectionMessage},
      {&fields.organization, kNoOrganizationMessage},
      {&fields.logDirectory, kNoLogDirectoryMessage},
  };
  for (const auto& [field, message] : checks) {
    // A field of blanks only, such as the DSN's default " ", counts as empty.
    if (Trim(*field).empty()) {
      prompt_.ShowMessage(message, MessageIcon::kInformation);
      return false;
    }
  }
  // Every one of these goes onto the workers' command line, whose items commas separate.
  const std::pair<const std::string*, const char*> items[] = {
      {&fields.dsn, "DSN"},
      {&fields.database, "DataBase"},
      {&fields.userName, "User Name"},
      {&fields.connection, "Connection"},
      {&fields.organization, "Organization"},
      {&fields.logDirectory, "Log Directory"},
  };
  for (const auto& [field, label] : items) {
    if (!protocol::FitsOneItem(*field)) {
      prompt_.ShowMessage(CommaMessage(label), MessageIcon::kInformation);
      return false;
    }
  }
  return true;
}

bool Login::CheckLogDirectory(const std::string& typed) {
  // The trimmed text is tested and created, while the question shows the field as typed.
  fs::path folder = Trim(typed);
  std::error_code ec;
  // Passing ec keeps is_directory from throwing; an error simply counts as "not a directory" and
  // leads to the question.
  if (fs::is_directory(folder, ec)) return true;
  if (prompt_.AskYesNo(CreateDirectoryQuestion(typed), "", Answer::kYes) == Answer::kNo) {
    return false;
  }
  // One level only: a parent that does not exist is a mistyped name, not a tree to build.
  if (!fs::create_directory(folder, ec) || ec) {
    prompt_.ShowMessage(kLogDirectoryErrorMessage, MessageIcon::kWarning,
                        "Cannot create " + folder.string() + ": " +
                            (ec ? ec.message() : std::string("it exists and is no folder")));
    return false;
  }
  return true;
}

Login::Outcome Login::Run(const LoginFields& fields) {
  // Both checks run before Busy and before anything is stored, so their messages appear with the
  // window still enabled.
  if (!CheckFields(fields)) return Outcome::kStay;
  if (!CheckLogDirectory(fields.logDirectory)) return Outcome::kStay;

  Busy busy(steps_.set_busy);
  // Stored before the connection is tried, so settings() reflects this attempt even if it fails
  // below.
  settings_ = LoginSettings::FromFields(fields);
  // Cleared so that a failure before the connection answers leaves no database name from an
  // earlier run.
  reported_database_.clear();
  // Any failure but the connection's is told by its own description, without an icon.
  auto fail = [&](const std::string& description) {
    busy.End();
    prompt_.ShowMessage(description, MessageIcon::kNone);
    return Outcome::kStay;
  };
  try {
    // A lookup failure, either an unknown entry or an overflow, falls to the outer catch and is
    // told without an icon.
    std::int32_t companyno = steps_.lookup_company(settings_.busComponentName);
    auto connection = std::make_unique<localdb::Connection>();
    try {
      connection->Open(settings_.connectionString);
      // An empty database keeps the connection's default; either way, the name the connection
      // reports is kept for the caption.
      if (!settings_.database.empty()) connection->SetDefaultDatabase(settings_.database);
      reported_database_ = connection->DefaultDatabase();
    } catch (const Error& e) {
      busy.End();
      // The fixed text names what to check; the driver's own words, one click away, say what
      // went wrong. Neither carries the password.
      prompt_.ShowMessage(kConnectErrorMessage, MessageIcon::kWarning, e.description());
      return Outcome::kStay;
    }
    // A company mismatch is the only failure that ends the program. It comes before the config
    // file is written, so these fields are not saved.
    if (!company_equal(*connection, companyno)) {
      busy.End();
      prompt_.ShowMessage(ConflictMessage(companyno, reported_database_), MessageIcon::kCritical);
      return Outcome::kEndProgram;
    }
    // Written only after every check has passed; a write failure throws to the outer catch, and
    // the main window is not opened.
    WriteConfigFile(config_file_, fields);
    busy.End();
    steps_.open_main_window(settings_, fields.database, reported_database_);
    return Outcome::kLoggedIn;
  } catch (...) {
    // CurrentError describes the exception in flight; calling End again inside fail is harmless
    // after an earlier End.
    return fail(CurrentError().description());
  }
}

}  // namespace qor::console
