// Kilnbase: creates the local database, fills it with the SQL script and registers its system
// DSN. With command-line items "server,user,password,database,script,DSN" it does so at once
// and ends; without them it opens its window.
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/qt_prompt.h"
#include "common/terminal_prompt.h"
#include "dbcreate/db_create.h"
#include "dbcreate/form_rules.h"
#include "dbcreate/kilnbase_window.h"

namespace {

using qor::dbcreate::clsDbCreate;
using qor::dbcreate::DbCreateArguments;

constexpr const char* kProgramName = "Kilnbase";
constexpr int kFailed = 1;
constexpr int kNoDisplay = 2;

qor::dbcreate::MessageSetting CurrentMessageSetting() {
  qor::dbcreate::MessageSetting setting;
  setting.display = std::getenv("DISPLAY");
  setting.wayland_display = std::getenv("WAYLAND_DISPLAY");
  setting.qt_platform = std::getenv("QT_QPA_PLATFORM");
  setting.input_is_terminal = ::isatty(STDIN_FILENO) == 1;
  setting.error_is_terminal = ::isatty(STDERR_FILENO) == 1;
  return setting;
}

// The password may come from the environment so that it need not stand on the command line;
// the tools started later get it their own way and do not inherit this variable.
std::optional<std::string> TakeEnvironmentPassword() {
  std::optional<std::string> password;
  if (const char* value = std::getenv("QOR_DB_PASSWORD")) password = value;
  ::unsetenv("QOR_DB_PASSWORD");
  return password;
}

// The prompt of an unattended run: the question whether to create the tables in a database
// that exists is answered by QOR_KILNBASE_ANSWER when it is set, else by the prompt itself.
// Remembers whether the answer was given, or No only stood in because nobody could answer.
class UnattendedPrompt : public qor::Prompt {
 public:
  UnattendedPrompt(qor::Prompt& inner, std::optional<bool> preset,
                   std::function<bool()> inner_answered)
      : inner_(inner), preset_(preset), inner_answered_(std::move(inner_answered)) {}

  using qor::Prompt::ShowMessage;
  void ShowMessage(std::string_view text, qor::MessageIcon icon,
                   std::string_view details) override {
    inner_.ShowMessage(text, icon, details);
  }
  qor::Answer AskYesNo(std::string_view text, std::string_view title,
                       qor::Answer default_answer) override {
    if (preset_) {
      answered_ = true;
      inner_.ShowMessage(std::string(title) + ": " + std::string(text) + "\r\nAnswered " +
                             (*preset_ ? "Yes" : "No") + " by " +
                             qor::dbcreate::kExistingDatabaseAnswerVariable,
                         qor::MessageIcon::kQuestion);
      return *preset_ ? qor::Answer::kYes : qor::Answer::kNo;
    }
    qor::Answer answer = inner_.AskYesNo(text, title, default_answer);
    answered_ = inner_answered_();
    return answer;
  }
  bool answered() const { return answered_; }

 private:
  qor::Prompt& inner_;
  std::optional<bool> preset_;
  std::function<bool()> inner_answered_;
  bool answered_ = true;
};

// Runs the job; exit status 0 only when what the command line asked for was done. Tables not
// created in a database that already exists count as done only when someone answered No.
int RunJob(qor::Prompt& inner, std::function<bool()> inner_answered,
           const DbCreateArguments& arguments, std::optional<bool> preset) {
  UnattendedPrompt prompt(inner, preset, std::move(inner_answered));
  qor::dbcreate::DbCreateOutcome outcome = clsDbCreate(prompt).KilnbaseAndDSN(arguments);
  if (!outcome.Succeeded()) return kFailed;
  if (outcome.exists && !outcome.tables_inserted && !prompt.answered()) {
    std::cerr << kProgramName << ": no tables were created in the existing database '"
              << arguments.DatabaseName << "'; set "
              << qor::dbcreate::kExistingDatabaseAnswerVariable
              << "=yes to create them, or =no to leave the database as it is\n";
    return kFailed;
  }
  return 0;
}

int RunUnattended(const qor::dbcreate::CommandLine& line, int argc, char** argv) {
  DbCreateArguments arguments = line.Arguments(TakeEnvironmentPassword());
  std::optional<bool> preset;
  try {
    preset = qor::dbcreate::ExistingDatabaseAnswer(
        std::getenv(qor::dbcreate::kExistingDatabaseAnswerVariable));
  } catch (const qor::Error& e) {
    std::cerr << kProgramName << ": " << e.description() << '\n';
    return kFailed;
  }
  qor::dbcreate::MessageSetting setting = CurrentMessageSetting();
  if (qor::dbcreate::MessagesOnTerminal(setting)) {
    qor::TerminalPrompt prompt(kProgramName, std::cerr,
                               setting.input_is_terminal ? &std::cin : nullptr);
    return RunJob(
        prompt, [&prompt] { return prompt.last_answer_read(); }, arguments, preset);
  }
  QApplication app(argc, argv);
  qor::QtPrompt prompt(nullptr, kProgramName);
  // A box is answered by whoever clicks it.
  return RunJob(
      prompt, [] { return true; }, arguments, preset);
}

int RunWindow(int argc, char** argv) {
  if (!qor::dbcreate::HasDisplay(CurrentMessageSetting())) {
    std::cerr << kProgramName
              << ": no display to open the window on; to run without one, give the items "
                 "\"server,user,password,database,script,DSN\" as arguments\n";
    return kNoDisplay;
  }
  QApplication app(argc, argv);
  qor::QtPrompt prompt(nullptr, kProgramName);
  clsDbCreate creator(prompt);
  qor::dbcreate::frmMain window(prompt, [&creator](const DbCreateArguments& arguments) {
    creator.KilnbaseAndDSN(arguments);
  });
  prompt.SetParent(&window);
  window.show();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  // The items are taken before the toolkit removes the arguments it understands.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  qor::dbcreate::CommandLine line = qor::dbcreate::CommandLine::Parse(arguments);
  // Read by any local user from the process list for as long as the program runs, unless
  // overwritten now; QOR_DB_PASSWORD keeps it off the command line altogether.
  qor::dbcreate::HidePasswordItem(argc - 1, argv + 1);
  return line.Unattended() ? RunUnattended(line, argc, argv) : RunWindow(argc, argv);
}
