// What the console's window tests share: a login's settings for a test database, and the main
// window opened on them as a login opens it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "common/prompt.h"
#include "console/rules/login_settings.h"
#include "console/windows/frm_main.h"
#include "testing/test_env.h"

namespace qor::testing {

// The settings of a login to `db` (its DSN, database, user and password) with the bus
// component "cn=ERP1, o=Acme" and `log_directory`.
console::LoginSettings ConsoleLoginTo(const TestDatabase& db,
                                      const std::filesystem::path& log_directory);

// The main window on `settings`, started and shown; messages through `prompt`. Throws
// std::runtime_error with what the prompt was shown when it cannot start.
// REQUIRES: `settings` and `prompt` outlive the window; the process holds the ConsoleLock.
std::unique_ptr<console::frmMain> OpenMainWindow(console::LoginSettings& settings, Prompt& prompt,
                                                 console::ConsoleSession::Options options = {});

}  // namespace qor::testing
