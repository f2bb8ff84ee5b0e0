// The steps that the copy procedures share, written once: the generic full and changed-data
// copies (worker/copy_procedures.h) and a table's own procedures (the calendar periods) are
// made of them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "erp/component.h"
#include "localdb/bulk_inserter.h"
#include "worker/tables/copy_context.h"
#include "worker/tables/table_descriptor.h"

namespace qor::worker::tables {

// The inserter that a full copy writes the table's rows with: every column of the row filler.
std::unique_ptr<localdb::BulkInserter> MakeRowInserter(CopyContext& job,
                                                       const TableDescriptor& table,
                                                       const std::string& local_table);

// Writes a row for every element left in the enumeration, filled by the table's row filler as
// a listed element, and adds one to InsertCount per row.
void InsertListedElements(CopyContext& job, const TableDescriptor& table, erp::Object& enumeration,
                          localdb::BulkInserter& inserter);

// The components with which a changed-data copy reads the audit trail, created in the design's
// order (manager, business object, criteria, period, one parameter per key parameter, reader,
// record status); the manager initialized with the bus component and the criteria's period set
// from the table's last update to now (`end`, whose date-time becomes the next stamp). The key
// parameters and output fields are the copy's to set.
struct AuditReading {
  erp::ObjectPtr manager;
  erp::ObjectPtr object;
  erp::ObjectPtr criteria;
  erp::ObjectPtr period;
  std::vector<erp::ObjectPtr> parameters;
  erp::ObjectPtr reader;
  erp::ObjectPtr status;
  erp::ObjectPtr end;
};
AuditReading StartAuditReading(CopyContext& job, const TableDescriptor& table,
                               const std::string& local_table, const std::string& bus_component);

// Reads every change that the initialized reader gives and applies it to the local table: a
// deleted record deletes its row by the delete key; an inserted or updated one adds or updates
// the row found by the select key (written by the table's changed-row writer, else filled from
// the current object). The counts follow the local table: an inserted record whose row exists
// is an update. Keys are bound as parameters. REQUIRES: a transaction is open on the job's
// connection.
void ApplyChanges(CopyContext& job, const TableDescriptor& table, const std::string& local_table,
                  erp::Object& manager, erp::Object& reader, erp::Object& status);

}  // namespace qor::worker::tables
