/*
 * Test helpers: login settings built from a test database's connection string with a fixed
 * connection and organization, and a main window started and shown on them, or an exception
 * carrying the texts a scripted prompt received.
 */
#include "console/windows/main_window_testing.h"

#include <stdexcept>

#include "common/connection_string.h"
#include "testing/scripted_prompt.h"

namespace qor::testing {

console::LoginSettings ConsoleLoginTo(const TestDatabase& db,
                                      const std::filesystem::path& log_directory) {
  // DSN, UID and PWD come from the connection string; a missing key leaves its field empty.
  ConnectionString cs = ConnectionString::Parse(db.connection_string());
  console::LoginFields fields;
  fields.dsn = cs.Get("DSN").value_or("");
  fields.database = db.name();
  fields.userName = cs.Get("UID").value_or("");
  fields.password = cs.Get("PWD").value_or("");
  fields.connection = "ERP1";
  fields.organization = "Acme";
  fields.logDirectory = log_directory.string();
  return console::LoginSettings::FromFields(fields);
}

std::unique_ptr<console::frmMain> OpenMainWindow(console::LoginSettings& settings, Prompt& prompt,
                                                 console::ConsoleSession::Options options) {
  auto window = std::make_unique<console::frmMain>(settings, console::kMainWindowCaption, prompt,
                                                   std::move(options));
  // Start has already shown its messages through the prompt; only a ScriptedPrompt's texts go into
  // the exception, and any other prompt gives the bare message.
  if (!window->Start()) {
    std::string shown;
    if (auto* scripted = dynamic_cast<ScriptedPrompt*>(&prompt)) {
      for (const std::string& text : scripted->texts()) shown += " " + text;
    }
    throw std::runtime_error("the main window did not start:" + shown);
  }
  // The window is shown only after a successful start.
  window->show();
  return window;
}

}  // namespace qor::testing
