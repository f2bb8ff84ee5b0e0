// The steps that the copy procedures share, written once: the generic full and changed-data
// copies (worker/copy_procedures.h) and a table's own procedures (the calendar periods) are
// made of them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "erp/component.h"
#include "localdb/table_changes.h"
#include "localdb/table_load.h"
#include "worker/tables/copy_context.h"
#include "worker/tables/row_filler.h"
#include "worker/tables/row_pipeline.h"
#include "worker/tables/table_descriptor.h"

namespace qor::worker::tables {

// A copy procedure's error handler: writes the error being handled to the table log, closes
// `manager` when the copy made one (a failure to close is dropped: the copy's own error is the
// one to report) and raises the copy's error: the handled error's number + 100, the copy's step
// text as its source and its failure text as its description. REQUIRES: called inside a catch
// block.
[[noreturn]] void FailCopy(CopyContext& job, const CopyTexts& texts,
                           const erp::ObjectPtr& manager = nullptr);

// The load that a full copy replaces the table's rows with: every column of the row filler,
// on the path that $QOR_LOAD_PATH chooses (localdb/table_load.h). The connection's command
// time-out becomes 150 seconds, the time that a whole-table deletion (DeleteAllRecords) gets.
std::unique_ptr<localdb::TableLoad> BeginRowLoad(CopyContext& job, const TableDescriptor& table,
                                                 const std::string& local_table);

// Fills a row for every element left in the enumeration, as a listed element, hands it on
// (RowBatcher, row_pipeline.h) and adds one to the inserted count per row.
void FillListedElements(CopyContext& job, const TableDescriptor& table, erp::Object& enumeration,
                        RowBatcher& rows);

// Commits a full copy's load with lutm stamped to `start` in its transaction
// (CopyContext::StampLastUpdate, whose failure does not undo the rows), under the table's
// shrink guard (operations/table_guards.h): a load that would replace the rows by far fewer
// is abandoned, the table and lutm as they were, with an Error kShrinkRefused naming both
// counts. A load that commits uses up the table's allowance and its full copy asked for.
void CommitRowLoad(CopyContext& job, localdb::TableLoad& load, const std::string& local_table,
                   const DateTime& start);

// A full copy whose list call gave an empty enumeration: the old rows stay and only lutm moves,
// unless the shrink guard refuses that (Error kShrinkRefused, lutm kept: the ERP's table came
// back empty) or the operator allowed the next full copy, which then empties the table.
void EndEmptyListing(CopyContext& job, const TableDescriptor& table, const std::string& local_table,
                     const DateTime& start);

// The components with which a changed-data copy reads the audit trail, created in this order
// (manager, business object, criteria, period, one parameter per key parameter, reader,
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

// The changed rows of a changed-data copy, on the path that $QOR_LOAD_PATH chooses
// (localdb/table_changes.h), with the places of the row filler's columns in the table.
struct RowChanges {
  std::unique_ptr<localdb::TableChanges> changes;
  std::unique_ptr<ChangedRow::Placed> placed;
};
RowChanges BeginRowChanges(CopyContext& job, const TableDescriptor& table,
                           const std::string& local_table);

// Reads every change that the initialized reader gives and applies it to the local table: a
// deleted record deletes its row by the delete key; an inserted or updated one adds or updates
// the row found by the select key (written by the table's changed-row writer, else filled from
// the current object). The counts follow the local table: an inserted record whose row exists
// is an update. Keys are bound as parameters.
void ApplyChanges(CopyContext& job, const TableDescriptor& table, RowChanges& rows,
                  erp::Object& manager, erp::Object& reader, erp::Object& status);

// Adds a row for every element left in the enumeration, filled as a listed element, and one
// to the inserted count per row.
void InsertListedElements(CopyContext& job, const TableDescriptor& table, erp::Object& enumeration,
                          RowChanges& rows);

// Commits the changes with lutm stamped to `stamp` in their transaction, when there is one (an
// end of period in the ERP's empty date leaves lutm as it is).
void CommitRowChanges(CopyContext& job, RowChanges& rows, const std::string& local_table,
                      const std::optional<DateTime>& stamp);

}  // namespace qor::worker::tables
