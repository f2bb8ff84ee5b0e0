// The PostgreSQL table load: the old rows deleted and the new ones copied in (COPY ... FROM
// STDIN) inside one transaction of a libpq session. Readers see the old rows until it commits;
// a killed process leaves nothing, as the server rolls back a session that ends unfinished.
#include <optional>

#include "localdb/native/native.h"
#include "localdb/postgres/pg_session.h"

namespace qor::localdb::native {
namespace {

using postgres::Session;

// COPY's text format: a value with its backslashes, tabs and line ends escaped.
void AppendCopyText(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\0':
        throw Error(kDatabaseError, "TableLoad.Add", "A text with a NUL character", "22021", 1);
      default:
        out += c;
    }
  }
}

class PostgresLoad : public TableLoad {
 public:
  PostgresLoad(const PostgresTarget& target, const std::string& table,
               std::vector<ColumnInfo> columns, const std::vector<ColumnInfo>& all_columns,
               const std::optional<ReplacedRows>& replaced)
      : session_(target), table_(table), columns_(std::move(columns)) {
    std::string names;
    for (const ColumnInfo& c : columns_) {
      names += (names.empty() ? "" : ", ") + QuoteName(c.name);
      stored_as_.push_back(StoredAsOf(c));
    }
    std::string remove = DeleteReplacedSql(all_columns, table_, replaced, true, "TableLoad");
    session_.Exec("BEGIN", "TableLoad");
    // The rows it replaces are counted as they go, for the shrink guard.
    std::vector<Variant> values;
    if (replaced) values = replaced->values;
    if (!replaced || !remove.empty()) {
      rows_replaced_ = postgres::SessionExecutor(session_).Execute(remove, values);
    }
    session_.Check(
        PQexec(session_.get(), ("COPY " + table_ + " (" + names + ") FROM STDIN").c_str()),
        "TableLoad");
    copying_ = true;
    buffer_.reserve(kChunk + 4096);
  }

  ~PostgresLoad() override {
    // The server rolls the transaction back when the session ends; ending the copy first
    // lets it do so at once.
    if (copying_) PQputCopyEnd(session_.get(), "the load was abandoned");
  }

  void Add(std::span<const Variant> row) override {
    if (row.size() != columns_.size()) {
      throw Error(kDatabaseError, "TableLoad.Add",
                  "A row of " + std::to_string(row.size()) + " values for " +
                      std::to_string(columns_.size()) + " columns of " + table_);
    }
    std::size_t mark = buffer_.size();
    try {
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) buffer_ += '\t';
        const Variant& v = row[i];
        if (v.IsNull()) {
          buffer_ += "\\N";
          continue;
        }
        CheckValueFits(columns_[i], v, "TableLoad.Add");
        if (const std::string* text = v.AsText()) {
          AppendCopyText(buffer_, *text);
        } else {
          value_.clear();
          postgres::AppendStoredText(value_, v, stored_as_[i]);
          AppendCopyText(buffer_, value_);
        }
      }
    } catch (...) {
      buffer_.resize(mark);
      throw;
    }
    buffer_ += '\n';
    ++rows_;
    if (buffer_.size() >= kChunk) Send();
  }

  void Commit(const std::function<void(Executor&)>& finish) override {
    Send();
    copying_ = false;
    if (PQputCopyEnd(session_.get(), nullptr) != 1) session_.Fail("TableLoad.Commit");
    while (PGresult* result = PQgetResult(session_.get())) {
      session_.Check(result, "TableLoad.Commit");
    }
    if (finish) {
      postgres::SessionExecutor executor(session_);
      finish(executor);
    }
    session_.Exec("COMMIT", "TableLoad.Commit");
  }

  long long rows_added() const override { return rows_; }
  long long rows_replaced() const override { return rows_replaced_; }
  const char* path_name() const override { return "libpq"; }

 private:
  static constexpr std::size_t kChunk = 256 * 1024;

  void Send() {
    if (buffer_.empty()) return;
    if (PQputCopyData(session_.get(), buffer_.data(), static_cast<int>(buffer_.size())) != 1) {
      session_.Fail("TableLoad.Add");
    }
    buffer_.clear();
  }

  Session session_;
  std::string table_;
  std::vector<ColumnInfo> columns_;
  std::vector<StoredAs> stored_as_;
  std::string buffer_;
  std::string value_;
  bool copying_ = false;
  long long rows_ = 0;
  long long rows_replaced_ = -1;
};

}  // namespace

std::unique_ptr<TableLoad> PostgresTableLoad(Connection& connection, const std::string& table,
                                             const std::vector<std::string>& columns,
                                             const std::optional<ReplacedRows>& replaced) {
  std::optional<PostgresTarget> target = PostgresTargetOf(connection);
  if (!target) return nullptr;
  std::vector<ColumnInfo> named = NamedColumns(connection, table, columns, "TableLoad");
  return std::make_unique<PostgresLoad>(*target, table, std::move(named),
                                        connection.TableColumns(table), replaced);
}

}  // namespace qor::localdb::native
