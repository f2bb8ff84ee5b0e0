#include "worker/copy_dispatch.h"

#include "worker/copy_procedures.h"
#include "worker/reconciliation.h"

namespace qor::worker {

void DispatchTable::Add(std::string lower_name, CopyProcedure copy) {
  procedures_[std::move(lower_name)] = std::move(copy);
}

const CopyProcedure* DispatchTable::Find(std::string_view lower_name) const {
  auto it = procedures_.find(lower_name);
  return it == procedures_.end() ? nullptr : &it->second;
}

std::vector<std::string> DispatchTable::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, copy] : procedures_) names.push_back(name);
  return names;
}

CopyProcedure DispatchProcedure(const tables::TableDescriptor& descriptor) {
  return [&descriptor](CopyContext& job, const std::string& table, const std::string& bus,
                       SyncMethod method) {
    tables::CopyEnd end;
    if (method == SyncMethod::kFullTable) {
      end = descriptor.own_full_copy ? descriptor.own_full_copy(job, descriptor, table, bus)
                                     : FullCopy(job, descriptor, table, bus);
    } else if (method == SyncMethod::kChangedData) {
      end = descriptor.own_changed_copy ? descriptor.own_changed_copy(job, descriptor, table, bus)
                                        : ChangedCopy(job, descriptor, table, bus);
    } else {
      return;
    }
    // What follows a copy works from what the copy wrote: after a copy that stopped before it
    // began, it would only write the same again and log it as new.
    if (end == tables::CopyEnd::kCopied && descriptor.after_copy) {
      descriptor.after_copy(job, descriptor, table, bus);
    }
    if (end == tables::CopyEnd::kCopied && method == SyncMethod::kChangedData) {
      ReconcileWhenDue(job, descriptor, table, bus);
    }
  };
}

const DispatchTable& StandardDispatchTable() {
  static const DispatchTable table = [] {
    DispatchTable t;
    // The descriptors are the ERP catalogue's tables, one each (table_descriptor_test).
    for (const tables::TableDescriptor* d : tables::AllTableDescriptors()) {
      t.Add(std::string(d->table), DispatchProcedure(*d));
    }
    return t;
  }();
  return table;
}

}  // namespace qor::worker
