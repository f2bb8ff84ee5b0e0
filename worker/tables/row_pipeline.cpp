/*
 * Moves full-copy rows from a producer thread to the table load. RowBatcher packs rows flat into
 * batches of kRowsPerBatch rows, and LoadRows pops them on the caller's thread and adds each
 * width-long slice in order. A refused Push becomes LoadStopped, which ends the producer without
 * an error of its own.
 */
#include "worker/tables/row_pipeline.h"

#include <exception>
#include <thread>

namespace qor::worker::tables {
namespace {

// Ends the reading side when the load has stopped taking rows.
struct LoadStopped {};

}  // namespace

void RowBatcher::Add(std::vector<Variant>& row) {
  if (batch_.values.empty()) {
    batch_.width = row.size();
    batch_.values.reserve(kRowsPerBatch * row.size());
  }
  for (Variant& v : row) batch_.values.push_back(std::move(v));
  // With a width of 30, a batch flushes at 15,360 values, which is 512 rows.
  if (batch_.values.size() >= kRowsPerBatch * batch_.width) Flush();
}

void RowBatcher::Flush() {
  if (batch_.values.empty()) return;
  if (!queue_.Push(std::move(batch_))) throw LoadStopped();
  batch_ = Batch();
}

void LoadRows(localdb::TableLoad& load, const std::function<void(RowBatcher&)>& produce) {
  BoundedQueue<RowBatcher::Batch> queue(kBatchesQueued);
  std::exception_ptr reading_failed;
  std::thread reader([&] {
    try {
      RowBatcher batcher(queue);
      produce(batcher);
      batcher.Flush();
    } catch (const LoadStopped&) {
      // The load's own failure is the one to report.
    } catch (...) {
      reading_failed = std::current_exception();
    }
    // Closing on every path lets Pop return empty, so the loading loop ends.
    queue.Close();
  });
  try {
    while (std::optional<RowBatcher::Batch> batch = queue.Pop()) {
      std::span<const Variant> values(batch->values);
      for (std::size_t at = 0; at < values.size(); at += batch->width) {
        load.Add(values.subspan(at, batch->width));
      }
    }
  } catch (...) {
    // Cancel makes a blocked Push fail so the reader can exit. The join must come before leaving,
    // because the lambda uses these locals.
    queue.Cancel();
    reader.join();
    if (reading_failed) std::rethrow_exception(reading_failed);
    throw;
  }
  reader.join();
  if (reading_failed) std::rethrow_exception(reading_failed);
}

}  // namespace qor::worker::tables
