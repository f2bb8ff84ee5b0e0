// `QORServer --status`: the state of every table, for a server without a display. It reads
// config.ini and the database as the headless console does (the password in QOR_DB_PASSWORD),
// asks a running console of this user for its copies in progress, and prints one line per
// table in columns, or JSON for scripts.
#pragma once

#include <filesystem>
#include <ostream>

namespace qor::console {

struct StatusOptions {
  std::filesystem::path config_file;
  bool json = false;
};

// Writes the report to `out` and what keeps it from being made to `err`. Returns the exit
// status: StatusExit's, or 1 when the status cannot be read.
int RunStatus(const StatusOptions& options, std::ostream& out, std::ostream& err);

}  // namespace qor::console
