// The two copy procedures, written once and driven by a table's descriptor: the full copy,
// which replaces the local table's rows with every record the ERP lists, and the
// changed-data copy, which applies the changes that the ERP's audit trail reports since the
// table's last update.
#pragma once

#include <string>

#include "worker/tables/copy_context.h"
#include "worker/tables/table_descriptor.h"

namespace qor::worker {

// The old rows are replaced by the listed ones and lutm stamped in one table load
// (localdb/table_load.h): a copy that fails, or a worker killed at any moment, leaves the local
// table with exactly its old rows and lutm with its old value. The ERP is read on a thread of
// its own while the load writes (row_pipeline.h). A list call that returns nothing stops the
// copy early (CopyEnd::kStoppedEarly): the table, lutm and the log stay as they were.
tables::CopyEnd FullCopy(CopyContext& job, const tables::TableDescriptor& descriptor,
                         const std::string& table, const std::string& bus_component);

// All changes of the period and the stamp are one transaction, likewise. It always runs to its
// end (CopyEnd::kCopied) unless it fails.
tables::CopyEnd ChangedCopy(CopyContext& job, const tables::TableDescriptor& descriptor,
                            const std::string& table, const std::string& bus_component);

}  // namespace qor::worker
