// Streaming reads through the sqlite3 C API: every statement steps through its result, so
// memory stays flat whatever the result's size.
#include "localdb/native/native.h"
#include "localdb/odbc/data_source.h"
#include "localdb/sqlite/sqlite_database.h"

namespace qor::localdb::native {
namespace {

using sqlite::Database;

class SqliteStream : public RowStream {
 public:
  SqliteStream(std::shared_ptr<Database> db, const std::string& sql,
               std::span<const Variant> parameters)
      : db_(std::move(db)),
        parameters_(parameters.begin(), parameters.end()),
        statement_(*db_, sql, "RowStream") {
    statement_.Bind(parameters_);
  }

  bool Fetch() override { return statement_.Step(); }
  std::vector<Variant> CurrentRow() override { return statement_.Row(); }
  void ReadRow(std::vector<Variant>& row) override { statement_.ReadRow(row); }

 private:
  std::shared_ptr<Database> db_;
  std::vector<Variant> parameters_;  // bound in place
  sqlite::Statement statement_;
};

class SqliteReader : public ReadSession {
 public:
  explicit SqliteReader(const std::filesystem::path& file)
      : db_(std::make_shared<Database>(file.string(), SQLITE_OPEN_READONLY, LockWaitSeconds())) {}

  std::unique_ptr<RowStream> Open(const std::string& sql,
                                  std::span<const Variant> parameters) override {
    return std::make_unique<SqliteStream>(db_, sql, parameters);
  }
  const char* name() const override { return "sqlite3"; }

 private:
  std::shared_ptr<Database> db_;
};

}  // namespace

std::shared_ptr<ReadSession> SqliteReadSession(Connection& connection) {
  std::optional<std::filesystem::path> file = SqliteFileOf(connection);
  if (!file) return nullptr;
  return std::make_shared<SqliteReader>(*file);
}

}  // namespace qor::localdb::native
