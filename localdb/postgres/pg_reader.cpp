// Streaming reads through libpq: each stream is a cursor fetched a block of rows at a time, all
// of a session's cursors in one read-only transaction, so that several can be read at once.
#include <optional>

#include "localdb/native/native.h"
#include "localdb/postgres/pg_session.h"

namespace qor::localdb::native {
namespace {

using postgres::Parameters;
using postgres::Result;
using postgres::Session;

// Each FETCH asks for this many rows. A block shorter than this marks the cursor as drained, so
// Fetch sends no further FETCH once that block is read.
constexpr int kRowsPerFetch = 2000;

// Gives itself to each stream through shared_from_this, so it must be owned by a shared_ptr (as
// PostgresReadSession makes it). Each stream then keeps the session alive until the stream is
// destroyed.
class PostgresReader : public ReadSession, public std::enable_shared_from_this<PostgresReader> {
 public:
  explicit PostgresReader(const PostgresTarget& target) : session_(target) {}

  std::unique_ptr<RowStream> Open(const std::string& sql,
                                  std::span<const Variant> parameters) override;
  const char* name() const override { return "libpq"; }

  Session& session() { return session_; }

  // Ends a stream's cursor; the transaction ends with the last one.
  void Close(const std::string& cursor) {
    // CLOSE is sent only while the transaction is in good state. In an aborted transaction the
    // server rejects every command, and the final ROLLBACK drops the cursor anyway.
    if (PQtransactionStatus(session_.get()) == PQTRANS_INTRANS) {
      session_.Exec("CLOSE " + cursor, "RowStream");
    }
    // When the last open cursor closes, a transaction still in good state is committed. One left
    // aborted, for example by a failed FETCH, is rolled back.
    if (--open_ == 0) {
      session_.Exec(PQtransactionStatus(session_.get()) == PQTRANS_INTRANS ? "COMMIT" : "ROLLBACK",
                    "RowStream");
    }
  }

 private:
  Session session_;
  // The count of declared cursors not yet closed; zero means no transaction is open on the
  // session.
  int open_ = 0;
  // Numbers cursor names and is never reset, so names stay distinct within the session:
  // qor_cursor_1, qor_cursor_2, and so on.
  long long next_ = 0;
};

class PostgresStream : public RowStream {
 public:
  PostgresStream(std::shared_ptr<PostgresReader> reader, std::string cursor)
      : reader_(std::move(reader)),
        cursor_(std::move(cursor)),
        fetch_("FETCH " + std::to_string(kRowsPerFetch) + " FROM " + cursor_),
        block_(nullptr, &PQclear) {}

  ~PostgresStream() override {
    // Close can raise through Exec, and a destructor must not throw, so its error is dropped here.
    try {
      reader_->Close(cursor_);
    } catch (...) {
      // The session's end rolls back what is left.
    }
  }

  // Steps through the current block first and fetches only when its rows are used up. With 4500
  // rows the blocks hold 2000, 2000 and 500; the 500-row block sets done_. With exactly 4000 rows,
  // the third FETCH returns no rows and Fetch returns false.
  bool Fetch() override {
    if (block_ && row_ + 1 < PQntuples(block_.get())) {
      ++row_;
      return true;
    }
    if (done_) return false;
    block_ = reader_->session().Check(PQexec(reader_->session().get(), fetch_.c_str()),
                                      "RowStream.Fetch");
    row_ = 0;
    int rows = PQntuples(block_.get());
    if (rows < kRowsPerFetch) done_ = true;
    return rows > 0;
  }

  // Valid only after a Fetch that returned true; before that, block_ holds no result.
  std::vector<Variant> CurrentRow() override {
    std::vector<Variant> row;
    int fields = PQnfields(block_.get());
    row.reserve(static_cast<std::size_t>(fields));
    for (int c = 0; c < fields; ++c) row.push_back(postgres::FieldValue(block_.get(), row_, c));
    return row;
  }

  // Fills the caller's vector in place, so its capacity is reused from row to row.
  void ReadRow(std::vector<Variant>& row) override {
    int fields = PQnfields(block_.get());
    row.resize(static_cast<std::size_t>(fields));
    for (int c = 0; c < fields; ++c) {
      row[static_cast<std::size_t>(c)] = postgres::FieldValue(block_.get(), row_, c);
    }
  }

 private:
  std::shared_ptr<PostgresReader> reader_;
  std::string cursor_;
  std::string fetch_;
  Result block_;
  int row_ = 0;
  bool done_ = false;
};

std::unique_ptr<RowStream> PostgresReader::Open(const std::string& sql,
                                                std::span<const Variant> parameters) {
  // The first stream begins the read-only transaction, and later streams declare their cursors
  // inside it.
  if (open_ == 0) session_.Exec("BEGIN TRANSACTION READ ONLY", "RowStream");
  std::string cursor = "qor_cursor_" + std::to_string(++next_);
  Parameters p;
  for (const Variant& v : parameters) p.Add(v);
  // Counted before DECLARE, so the failure path below undoes it just as Close would. If this was
  // the only stream, the transaction is rolled back.
  ++open_;
  try {
    session_.ExecParams(
        "DECLARE " + cursor + " NO SCROLL CURSOR FOR " + postgres::NumberedMarkers(sql), p,
        "RowStream");
  } catch (...) {
    if (--open_ == 0) session_.Exec("ROLLBACK", "RowStream");
    throw;
  }
  return std::make_unique<PostgresStream>(shared_from_this(), cursor);
}

}  // namespace

// Returns null when the connection does not resolve to a PostgreSQL target.
std::shared_ptr<ReadSession> PostgresReadSession(Connection& connection) {
  std::optional<PostgresTarget> target = PostgresTargetOf(connection);
  if (!target) return nullptr;
  return std::make_shared<PostgresReader>(*target);
}

}  // namespace qor::localdb::native
