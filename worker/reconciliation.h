// The reconciliation: now and then after a changed-data copy, the ERP's rows of the table are
// compared with the local table's, to find what the audit trail never reported (a row deleted
// or written in the ERP behind its back, a change lost). Compared are the count and an
// order-independent checksum of the keys: the sum of a 64-bit hash of each row's key, taken
// while the keys are read on either side, so neither side is sorted or held in memory.
//
// When it runs is kept in tstables (recon_hours, recon_time: operations/table_guards.h). A
// difference is reported (CopyContext::ReportDrift) and makes the table's next run a full
// copy, whatever its method.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/variant.h"
#include "worker/tables/copy_context.h"
#include "worker/tables/table_descriptor.h"

namespace qor::worker {

// The count and checksum of a set of keys.
class KeyDigest {
 public:
  // REQUIRES: one value per key column, as the ERP's getter or the local column gives it.
  void Add(std::span<const tables::KeyColumn> keys, std::span<const Variant> values);

  long long rows() const { return rows_; }
  std::uint64_t sum() const { return sum_; }
  bool operator==(const KeyDigest&) const = default;

 private:
  long long rows_ = 0;
  std::uint64_t sum_ = 0;
};

// Whether the table is reconciled at all: the tables copied in a way of their own (the calendar
// periods, for the calendars that service employees use) hold by design other rows than the
// ERP's list, and are not.
bool Reconciled(const tables::TableDescriptor& table);

// After a changed-data copy that ran to its end: when the table is due, compares the ERP's
// rows (the full copy's list call) with the local table's and stamps recon_time; a difference
// is reported and asks for a full copy. A failure is written to the table log and leaves the
// copy as it completed (the next run tries again).
void ReconcileWhenDue(CopyContext& job, const tables::TableDescriptor& table,
                      const std::string& local_table, const std::string& bus_component);

}  // namespace qor::worker
