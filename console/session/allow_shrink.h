// `QORServer --allow-shrink TABLE`: the shrink guard's allowance for a server without a
// display. It reads config.ini and the database as the headless console does (the password in
// QOR_DB_PASSWORD), lets the next full copy of the table replace its rows however few the ERP
// lists, says so and ends.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

namespace qor::console {

struct AllowShrinkOptions {
  std::filesystem::path config_file;
  std::string table;  // a table of the catalogue, any case
};

// Writes what was done to `out` and what kept it from being done to `err`. Returns 0 when the
// allowance stands, 1 when it could not be given.
int RunAllowShrink(const AllowShrinkOptions& options, std::ostream& out, std::ostream& err);

}  // namespace qor::console
