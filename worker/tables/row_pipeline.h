// The rows of a full copy on their way from the ERP to the table load. The ERP's enumerations
// are read and the rows filled on a thread of their own while the load writes the rows before
// them, joined by a bounded queue of row batches: a copy takes about as long as the slower of
// the two, and the queue bounds the memory that rows in flight take.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "common/bounded_queue.h"
#include "common/variant.h"
#include "localdb/table_load.h"

namespace qor::worker::tables {

// The reading side's end of the queue.
class RowBatcher {
 public:
  // Hands the row's values on (moving them out of `row`, which keeps its size).
  void Add(std::vector<Variant>& row);

  struct Batch {
    std::vector<Variant> values;  // rows of `width` values, one after another
    std::size_t width = 0;
  };

 private:
  friend void LoadRows(localdb::TableLoad& load, const std::function<void(RowBatcher&)>& produce);
  explicit RowBatcher(BoundedQueue<Batch>& queue) : queue_(queue) {}
  void Flush();

  BoundedQueue<Batch>& queue_;
  Batch batch_;
};

// Rows per batch and batches the queue holds: at most about 4,000 rows in flight.
inline constexpr std::size_t kRowsPerBatch = 512;
inline constexpr std::size_t kBatchesQueued = 6;

// Runs `produce` on a thread of its own and adds every row it hands on to `load`, in order, on
// the calling thread. When either side fails, both stop and the failure is raised here (the
// reading side's when both fail). REQUIRES: `produce` touches nothing that the calling thread
// uses meanwhile (the ERP components it reads are its own until it returns).
void LoadRows(localdb::TableLoad& load, const std::function<void(RowBatcher&)>& produce);

}  // namespace qor::worker::tables
