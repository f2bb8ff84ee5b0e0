/*
 * Holds the window and command-line rules of Kilnbase as plain functions over strings and flags:
 * field captions and empty-field messages, the focus switch for empty fields, and the check that
 * turns the window's values into DbCreateArguments. It also covers the comma-separated command
 * line, masking the password item in argv, parsing the yes/no answer variable, and choosing
 * between message boxes and the terminal. Parse must see argv before HidePasswordItem overwrites
 * it.
 */
#include "dbcreate/form_rules.h"

#include "common/error.h"
#include "common/text.h"

namespace qor::dbcreate {
namespace {

// Server, user, password, database, script and DSN.
constexpr std::size_t kCommandLineItems = 6;

// True only for a non-null, non-empty C string; an empty variable counts as unset.
bool Set(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

std::string LabelCaption(FormField field) {
  switch (field) {
    case FormField::kServer:
      return "SQL Server";
    case FormField::kDatabase:
      return "Database";
    case FormField::kUser:
      return "User Name";
    case FormField::kScriptFile:
      return "SQLScript File";
    case FormField::kDsn:
      return "System DSN Name";
  }
  // Reached only for a value outside the enum's five members.
  return "";
}

std::string LeaveFieldMessage(FormField field) {
  return LabelCaption(field) +
         (field == FormField::kDsn ? " cannot be Empty" : " cannot be Empty.");
}

std::string CreateFieldMessage(FormField field) {
  return LabelCaption(field) + " cannot be Empty.";
}

// A field that is not empty after Trim gives no message and leaves the switch alone. On an empty
// field the switch is shared across all fields and flips each time. The first empty leave keeps
// the focus and turns it on; the next empty leave, in any field, lets go and turns it off again.
FieldChecks::Outcome FieldChecks::Leave(FormField field, std::string_view text) {
  Outcome outcome;
  if (!Trim(text).empty()) return outcome;
  outcome.message = LeaveFieldMessage(field);
  outcome.keep_focus = !switch_on_;
  switch_on_ = !switch_on_;
  return outcome;
}

CreateCheck CheckCreate(const FormValues& values) {
  CreateCheck check;
  // A null pointer leaves a field out: the script only when a database is made, the DSN only when
  // a DSN is added. The first empty field in this order is returned, with arguments left at their
  // defaults.
  const std::pair<FormField, const std::string*> required[] = {
      {FormField::kServer, &values.server},
      {FormField::kDatabase, &values.database},
      {FormField::kUser, &values.user},
      {FormField::kScriptFile, values.create_database ? &values.script_file : nullptr},
      {FormField::kDsn, values.create_dsn ? &values.dsn : nullptr},
  };
  for (const auto& [field, text] : required) {
    if (text != nullptr && Trim(*text).empty()) {
      check.empty_field = field;
      return check;
    }
  }
  DbCreateArguments& a = check.arguments;
  a.ServerName = Trim(values.server);
  a.UserName = Trim(values.user);
  // The password is the only value not trimmed, so leading or trailing blanks stay part of it.
  a.PassWord = values.password;
  a.DatabaseName = Trim(values.database);
  // The quotes keep blanks in the path together on the way to the tool.
  a.SqlScript = "\"" + Trim(values.script_file) + "\"";
  a.DSNName = Trim(values.dsn);
  a.CreateDb = values.create_database;
  a.CreateDsn = values.create_dsn;
  return check;
}

std::string ScriptFileChoice::Apply(const std::optional<std::string>& chosen) {
  // A cancel (nullopt) returns the last choice, which is "" until a file has been chosen.
  if (chosen) last_ = *chosen;
  return last_;
}

// Joining with single blanks before splitting lets items span arguments. For example, "srv,"
// "u,pw,db," "a b.sql,dsn" joins to "srv, u,pw,db, a b.sql,dsn" and splits to srv, u, pw, db, "a
// b.sql", dsn.
CommandLine CommandLine::Parse(const std::vector<std::string>& arguments) {
  std::string text;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) text += ' ';
    text += arguments[i];
  }
  CommandLine line;
  for (const std::string& item : Split(text, ',')) line.items.push_back(Trim(item));
  // Missing items become empty strings, so Arguments can index 0 to 5. Items beyond six are kept
  // and never read.
  if (line.items.size() < kCommandLineItems) line.items.resize(kCommandLineItems);
  return line;
}

DbCreateArguments CommandLine::Arguments(
    const std::optional<std::string>& environment_password) const {
  DbCreateArguments a;
  a.ServerName = items[0];
  a.UserName = items[1];
  a.PassWord = items[2];
  // The environment password is used only when the password item is empty; a password given on the
  // line wins.
  if (a.PassWord.empty() && environment_password) a.PassWord = *environment_password;
  a.DatabaseName = items[3];
  a.SqlScript = items[4];
  a.DSNName = items[5];
  a.CreateDb = true;
  a.CreateDsn = true;
  return a;
}

void HidePasswordItem(int argc, char** argv) {
  // The items run across the arguments as if they were joined by single blanks: the password
  // is whatever stands between the second and the third comma.
  int commas = 0;
  // Walks every character across the arguments, counting commas. Characters after the second comma
  // become 'x' until the third comma is met or the arguments end. For example "srv,u,secret,db"
  // becomes "srv,u,xxxxxx,db". Blanks around the item are masked too, and the blanks between
  // arguments are not in argv memory, so a password split over two arguments is masked in both.
  for (int i = 0; i < argc && commas <= 2; ++i) {
    for (char* c = argv[i]; *c != '\0' && commas <= 2; ++c) {
      if (*c == ',') {
        ++commas;
      } else if (commas == 2) {
        *c = 'x';
      }
    }
  }
}

std::optional<bool> ExistingDatabaseAnswer(const char* value) {
  // Unset or blank means no answer, so the prompt decides.
  if (value == nullptr || TrimSpace(value).empty()) return std::nullopt;
  std::string answer = ToLower(TrimSpace(value));
  if (answer == "yes" || answer == "y") return true;
  if (answer == "no" || answer == "n") return false;
  // Any other word fails the run; the value is echoed through EchoInput.
  throw Error(kValidationError, kExistingDatabaseAnswerVariable,
              std::string(kExistingDatabaseAnswerVariable) + " must be yes or no, not '" +
                  EchoInput(value) + "'");
}

bool HasDisplay(const MessageSetting& setting) {
  // A set QT_QPA_PLATFORM decides alone: any platform other than these two counts as a display
  // even without DISPLAY.
  if (Set(setting.qt_platform)) {
    // Boxes drawn off screen or nowhere would wait for a click that never comes.
    std::string platform = setting.qt_platform;
    return platform != "offscreen" && platform != "minimal";
  }
  // Without it, either an X11 or a Wayland display will do.
  return Set(setting.display) || Set(setting.wayland_display);
}

bool MessagesOnTerminal(const MessageSetting& setting) {
  // The terminal wins when there is no display, or when stdin or stderr is a terminal, even if a
  // display exists.
  return !HasDisplay(setting) || setting.input_is_terminal || setting.error_is_terminal;
}

}  // namespace qor::dbcreate
