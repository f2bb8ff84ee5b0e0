/*
 * Runs a described table's two kinds of copy from the ERP into the local table. FullCopy lists
 * every record through the descriptor's manager class and replaces the table's rows in one load.
 * ChangedCopy reads the audit trail filtered by the descriptor's key parameters and applies the
 * changes to the existing rows. Both log their counts and return kCopied on success, and hand any
 * exception to FailCopy.
 */
#include "worker/copy_procedures.h"

#include "common/crash_point.h"
#include "common/text.h"
#include "erp/audit.h"
#include "worker/tables/conversions.h"
#include "worker/tables/copy_steps.h"
#include "worker/tables/row_filler.h"

namespace qor::worker {
namespace {

using tables::CopyEnd;
using tables::TableDescriptor;

}  // namespace

CopyEnd FullCopy(CopyContext& job, const TableDescriptor& d, const std::string& table,
                 const std::string& bus_component) {
  CopyCounts& counts = job.Counts();
  // Only inserted is reset, because a full copy logs its updates and deletes as zero.
  counts.inserted = 0;
  erp::ObjectPtr manager;
  try {
    manager = job.Erp().Create(d.manager_class);
    manager->Call("initialize", {bus_component});
    erp::Value list = manager->Call(d.list.method, d.list.args);
    // Taken before any row is read, this is the time committed as the table's stamp, unless
    // stamp_start_after_open moves it past BeginRowLoad.
    DateTime start = DateTime::Now();
    if (list.IsNull()) {
      manager->Call("Close");
      // No list means no copy began, so the caller skips what would follow a copy.
      return CopyEnd::kStoppedEarly;
    }
    erp::Object& enumeration = *list.object();
    if (HasMoreElements(enumeration)) {
      // The rows replace the old ones all at once: a copy that fails, or a worker that is
      // killed, leaves the table with its old rows and lutm with its old value.
      auto load = tables::BeginRowLoad(job, d, table);
      CrashPoint("copy.cleared");
      if (d.stamp_start_after_open) start = DateTime::Now();
      tables::LoadRows(*load, [&](tables::RowBatcher& rows) {
        tables::FillListedElements(job, d, enumeration, rows);
      });
      CrashPoint("copy.flushed");
      tables::CommitRowLoad(job, *load, table, start);
      CrashPoint("copy.committed");
    } else {
      // An empty enumeration leaves the old rows in place and only lutm moves, within the
      // shrink guard.
      tables::EndEmptyListing(job, d, table, start);
    }
    job.LogCopyCounts(table, counts.inserted, 0, 0);
    manager->Call("Close");
    return CopyEnd::kCopied;
  } catch (...) {
    // manager is still empty when Create itself failed.
    tables::FailCopy(job, d.full_copy, manager);
  }
}

CopyEnd ChangedCopy(CopyContext& job, const TableDescriptor& d, const std::string& table,
                    const std::string& bus_component) {
  CopyCounts& counts = job.Counts();
  counts.Reset();
  try {
    tables::AuditReading audit = tables::StartAuditReading(job, d, table, bus_component);
    // audit.parameters is indexed in step with key_parameters, one ERP parameter object per key.
    for (std::size_t i = 0; i < d.key_parameters.size(); ++i) {
      const tables::KeyParameter& p = d.key_parameters[i];
      audit.parameters[i]->Call("setFieldName", {std::string(p.field)});
      audit.parameters[i]->Call("setFrom", {std::string(p.from)});
      audit.parameters[i]->Call("setTo", {std::string(p.to)});
      audit.criteria->Call("addParameter", {audit.parameters[i]});
    }
    for (std::string_view field : d.output_fields) {
      audit.criteria->Call("addOutputField", {std::string(field)});
    }
    audit.reader->Call("initialize", {audit.manager, audit.object, audit.criteria});

    tables::RowChanges rows = tables::BeginRowChanges(job, d, table);
    tables::ApplyChanges(job, d, rows, *audit.manager, *audit.reader, *audit.status);
    // The stamp committed is the audit reading's end, not the current time.
    tables::CommitRowChanges(job, rows, table, JavaDateToDate(*audit.end));
    CrashPoint("copy.committed");
    job.LogCopyCounts(table, counts.inserted, counts.updated, counts.deleted);
    return CopyEnd::kCopied;
  } catch (...) {
    tables::FailCopy(job, d.changed_copy);
  }
}

}  // namespace qor::worker
