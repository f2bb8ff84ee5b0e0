// The local database that config.ini names, for the one-shot commands of a server without a
// display (--status, --allow-shrink): read and opened as the headless console does, with the
// password in QOR_DB_PASSWORD.
#pragma once

#include <filesystem>
#include <memory>

#include "localdb/connection.h"

namespace qor::console {

// Throws Error saying what keeps the database from being opened: no config.ini, a broken one,
// a connection that fails.
std::unique_ptr<localdb::Connection> OpenConfiguredDatabase(
    const std::filesystem::path& config_file);

}  // namespace qor::console
