/*
 * Sets up the staging connection in which rows for a table of the local database gather.
 * OpenStaging opens it with the local database file attached as dest. EnsureWriteAheadLog puts
 * dest in WAL mode where it can. StageTableOf copies one table's definition and indexes from dest
 * into the staging database. Callers open the connection first and pass it to the other two.
 */
#include "localdb/sqlite/sqlite_staging.h"

#include <cctype>
#include <vector>

#include "common/text.h"
#include "localdb/native/native.h"

namespace qor::localdb::sqlite {
namespace {

// The database file as an URI that opens it only when it exists.
std::string ExistingFileUri(const std::filesystem::path& file) {
  // Each byte outside letters, digits and /.-_~ is percent-encoded, so a space (0x20) becomes %20.
  // mode=rw opens the file for reading and writing but never creates it, so ATTACH fails when the
  // file is missing.
  std::string uri = "file:";
  for (unsigned char c : file.string()) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      static const char* hex = "0123456789ABCDEF";
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri + "?mode=rw";
}

}  // namespace

std::unique_ptr<Database> OpenStaging(const std::filesystem::path& file,
                                      const std::string& synchronous) {
  // SQLITE_OPEN_URI is what makes ATTACH read the file: text as an URI with its mode option.
  auto db = std::make_unique<Database>(
      "", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, LockWaitSeconds());
  db->Exec("PRAGMA main.journal_mode = OFF; PRAGMA main.synchronous = OFF", "TableLoad");
  db->Exec("ATTACH DATABASE " + SqlQuote(ExistingFileUri(file)) + " AS dest", "TableLoad");
  db->Exec("PRAGMA dest.synchronous = " + synchronous, "TableLoad");
  return db;
}

void EnsureWriteAheadLog(Database& db) {
  sqlite::Statement mode(db, "PRAGMA dest.journal_mode", "TableLoad");
  if (mode.Step() && EqualsIgnoreCase(mode.Column(0).ToText(), "wal")) return;
  mode.Reset();
  try {
    db.Exec("PRAGMA dest.journal_mode = WAL", "TableLoad");
  } catch (const Error&) {
    // Busy: the load still replaces the rows all or nothing, only readers wait for it.
  }
}

// Definitions are collected first and run only after both queries are closed. The dest text names
// no schema, so each CREATE runs in the staging database.
std::string StageTableOf(Database& db, const std::string& table) {
  std::string name;
  std::vector<std::string> definitions;
  {
    Statement schema(db,
                     "SELECT name, sql FROM dest.sqlite_master WHERE type = 'table' "
                     "AND name = ? COLLATE NOCASE",
                     "TableLoad");
    Variant wanted(table);
    schema.Bind(1, wanted);
    if (!schema.Step()) {
      throw Error(kDatabaseError, "TableLoad", "The local database has no table " + table);
    }
    name = schema.Column(0).ToText();
    definitions.push_back(schema.Column(1).ToText());
  }
  {
    // Automatic indexes of UNIQUE and PRIMARY KEY constraints have no SQL and come back with the
    // CREATE TABLE itself. tbl_name is matched with dest's own spelling because this comparison is
    // case-sensitive.
    Statement indexes(db,
                      "SELECT sql FROM dest.sqlite_master WHERE type = 'index' AND "
                      "tbl_name = ? AND sql IS NOT NULL",
                      "TableLoad");
    Variant of(name);
    indexes.Bind(1, of);
    while (indexes.Step()) definitions.push_back(indexes.Column(0).ToText());
  }
  for (const std::string& sql : definitions) db.Exec(sql, "TableLoad");
  return name;
}

}  // namespace qor::localdb::sqlite
