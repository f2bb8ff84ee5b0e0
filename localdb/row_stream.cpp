/*
 * Chooses, for each streaming query, either the native read session or an ODBC statement of the
 * connection. The native session is looked up on the first Open of a native reader and kept for
 * its later streams. When no native backend is found, that stream and every later one go through
 * ODBC.
 */
#include "localdb/row_stream.h"

#include "localdb/native/native.h"

namespace qor::localdb {
namespace {

class OdbcStream : public RowStream {
 public:
  OdbcStream(Connection& connection, const std::string& sql, std::span<const Variant> parameters)
      : statement_(connection) {
    statement_.ExecuteStreaming(sql, parameters);
  }
  bool Fetch() override { return statement_.Fetch(); }
  std::vector<Variant> CurrentRow() override { return statement_.CurrentRow(); }

 private:
  Statement statement_;
};

}  // namespace

StreamingReader::StreamingReader(Connection& connection, AccessPath path)
    : connection_(connection), path_(path) {}

StreamingReader::~StreamingReader() = default;

std::unique_ptr<RowStream> StreamingReader::Open(const std::string& sql,
                                                 std::span<const Variant> parameters) {
  // native_tried_ makes the lookup happen at most once, even when it finds no backend.
  if (path_ == AccessPath::kNative && !native_tried_) {
    native_tried_ = true;
    if (const native::Backend* backend = native::BackendFor(connection_, path_)) {
      native_ = backend->read_session(connection_);
    }
  }
  if (native_) return native_->Open(sql, parameters);
  return std::make_unique<OdbcStream>(connection_, sql, parameters);
}

const char* StreamingReader::path_name() const {
  if (native_) return native_->name();
  // Before the first Open, a native reader cannot yet tell which path it will take.
  return path_ == AccessPath::kNative && !native_tried_ ? "not yet opened" : "ODBC";
}

}  // namespace qor::localdb
