// The private staging database of a table load or of changed rows on SQLite: rows gather there,
// without the local database's write lock, and reach the table in one short transaction.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "localdb/sqlite/sqlite_database.h"

namespace qor::localdb::sqlite {

// A private temporary database (deleted when the connection closes, by the operating system
// when the process is killed) with the local database `file` attached as "dest". Journal and
// syncing are off for the staging database: its rows matter only until they are in the table.
// The local database is synced as `synchronous` says (SqliteSynchronousOf), as the driver
// syncs the connection's own writes.
std::unique_ptr<Database> OpenStaging(const std::filesystem::path& file,
                                      const std::string& synchronous);

// Readers of the local database must neither wait for the last step nor see its middle: in WAL
// mode they read the last committed state while it runs. The mode stays with the database
// file; a database that another connection is using at this moment is switched later.
void EnsureWriteAheadLog(Database& db);

// Creates the table `table` of dest (named without regard to case) in the staging database,
// from its own definition and indexes, so that rows move between the two as they are (SQLite's
// transfer of rows between tables of one definition). Returns the name as dest spells it.
// Raises Error when dest has no such table.
std::string StageTableOf(Database& db, const std::string& table);

}  // namespace qor::localdb::sqlite
