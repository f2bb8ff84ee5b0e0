// Streaming reads through the sqlite3 C API: every statement steps through its result, so
// memory stays flat whatever the result's size.
#include <map>

#include "localdb/native/native.h"
#include "localdb/odbc/data_source.h"
#include "localdb/sqlite/sqlite_database.h"

namespace qor::localdb::native {
namespace {

using sqlite::Database;
using sqlite::Statement;

class SqliteReader : public ReadSession, public std::enable_shared_from_this<SqliteReader> {
 public:
  explicit SqliteReader(const std::filesystem::path& file)
      : db_(file.string(), SQLITE_OPEN_READONLY, LockWaitSeconds()) {}

  std::unique_ptr<RowStream> Open(const std::string& sql,
                                  std::span<const Variant> parameters) override;
  const char* name() const override { return "sqlite3"; }

  // A statement of `sql`: one that a stream gave back, else a new one.
  std::unique_ptr<Statement> Take(const std::string& sql) {
    auto it = idle_.find(sql);
    if (it == idle_.end()) return std::make_unique<Statement>(db_, sql, "RowStream");
    std::unique_ptr<Statement> statement = std::move(it->second);
    idle_.erase(it);
    return statement;
  }

  // Keeps a stream's statement for the next stream of the same query: a changed-data copy lists
  // records again one by one, each with the same query, and preparing it costs more than
  // running it. A few are kept at most.
  void GiveBack(const std::string& sql, std::unique_ptr<Statement> statement) {
    statement->Reset();
    statement->ClearBindings();
    if (idle_.size() >= kIdleStatements) idle_.erase(idle_.begin());
    idle_.emplace(sql, std::move(statement));
  }

 private:
  static constexpr std::size_t kIdleStatements = 8;
  Database db_;
  std::multimap<std::string, std::unique_ptr<Statement>> idle_;
};

class SqliteStream : public RowStream {
 public:
  SqliteStream(std::shared_ptr<SqliteReader> reader, const std::string& sql,
               std::span<const Variant> parameters)
      : reader_(std::move(reader)),
        sql_(sql),
        parameters_(parameters.begin(), parameters.end()),
        statement_(reader_->Take(sql)) {
    statement_->Bind(parameters_);
  }

  ~SqliteStream() override { reader_->GiveBack(sql_, std::move(statement_)); }

  bool Fetch() override { return statement_->Step(); }
  std::vector<Variant> CurrentRow() override { return statement_->Row(); }
  void ReadRow(std::vector<Variant>& row) override { statement_->ReadRow(row); }

 private:
  std::shared_ptr<SqliteReader> reader_;
  std::string sql_;
  std::vector<Variant> parameters_;  // bound in place
  std::unique_ptr<Statement> statement_;
};

std::unique_ptr<RowStream> SqliteReader::Open(const std::string& sql,
                                              std::span<const Variant> parameters) {
  return std::make_unique<SqliteStream>(shared_from_this(), sql, parameters);
}

}  // namespace

std::shared_ptr<ReadSession> SqliteReadSession(Connection& connection) {
  std::optional<std::filesystem::path> file = SqliteFileOf(connection);
  if (!file) return nullptr;
  return std::make_shared<SqliteReader>(*file);
}

}  // namespace qor::localdb::native
