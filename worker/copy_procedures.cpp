#include "worker/copy_procedures.h"

#include "common/text.h"
#include "erp/audit.h"
#include "worker/tables/conversions.h"
#include "worker/tables/copy_steps.h"
#include "worker/tables/row_filler.h"

namespace qor::worker {
namespace {

using tables::TableDescriptor;

}  // namespace

void FullCopy(CopyContext& job, const TableDescriptor& d, const std::string& table,
              const std::string& bus_component) {
  CopyCounts& counts = job.Counts();
  counts.InsertCount = 0;
  erp::ObjectPtr manager;
  try {
    manager = job.Erp().Create(d.manager_class);
    manager->Call("initialize", {bus_component});
    erp::Value list = manager->Call(d.list.method, d.list.args);
    DateTime start = DateTime::Now();
    if (!list.IsNull()) {
      erp::Object& enumeration = *list.object();
      localdb::Transaction transaction(job.Connection());
      if (HasMoreElements(enumeration)) job.DeleteAllRecords(table);
      auto inserter = tables::MakeRowInserter(job, d, table);
      if (d.stamp_start_after_open) start = DateTime::Now();
      tables::InsertListedElements(job, d, enumeration, *inserter);
      // The last row is saved whether the table holds one or not: flushing writes exactly the
      // rows still pending, so the design's one copy that saves without asking (service types)
      // needs no flag of its own.
      inserter->Flush();
      job.StampLastUpdate(table, start);
      transaction.Commit();
      job.LogCopyCounts(table, counts.InsertCount, 0, 0);
    }
    manager->Call("Close");
  } catch (...) {
    Error raised = job.LoggedAndRaised(std::string(d.full_copy.step_text),
                                       std::string(d.full_copy.failure_text));
    job.TableRecordset().Close();
    if (manager) {
      try {
        manager->Call("Close");
      } catch (...) {
        // The copy's own error is the one to report.
      }
    }
    throw raised;
  }
}

void ChangedCopy(CopyContext& job, const TableDescriptor& d, const std::string& table,
                 const std::string& bus_component) {
  CopyCounts& counts = job.Counts();
  counts = CopyCounts();
  try {
    erp::ComponentFactory& erp = job.Erp();
    erp::ObjectPtr manager = erp.Create(d.manager_class);
    erp::ObjectPtr object = erp.Create(d.object_class);
    erp::ObjectPtr criteria = erp.Create(erp::AuditCriteria::kClassId);
    erp::ObjectPtr period = erp.Create(erp::AuditPeriod::kClassId);
    std::vector<erp::ObjectPtr> parameters;
    for (std::size_t i = 0; i < d.key_parameters.size(); ++i) {
      parameters.push_back(erp.Create(erp::AuditParameter::kClassId));
    }
    erp::ObjectPtr reader = erp.Create(erp::kAuditReaderClassId);
    erp::ObjectPtr status = erp.Create(erp::RecordStatus::kClassId);

    manager->Call("initialize", {bus_component});
    erp::ObjectPtr start = job.LastUpdateAsJavaDate(table);
    erp::ObjectPtr end = job.NowAsJavaDate();
    period->Call("setFrom", {start});
    period->Call("setTo", {end});
    criteria->Call("setPeriod", {period});
    for (std::size_t i = 0; i < d.key_parameters.size(); ++i) {
      const tables::KeyParameter& p = d.key_parameters[i];
      parameters[i]->Call("setFieldName", {std::string(p.field)});
      parameters[i]->Call("setFrom", {std::string(p.from)});
      parameters[i]->Call("setTo", {std::string(p.to)});
      criteria->Call("addParameter", {parameters[i]});
    }
    for (std::string_view field : d.output_fields) {
      criteria->Call("addOutputField", {std::string(field)});
    }
    reader->Call("initialize", {manager, object, criteria});

    localdb::Transaction transaction(job.Connection());
    tables::ApplyChanges(job, d, table, *manager, *reader, *status);
    if (std::optional<DateTime> stamp = JavaDateToDate(*end)) job.StampLastUpdate(table, *stamp);
    transaction.Commit();
    job.LogCopyCounts(table, counts.InsertCount, counts.UpdateCount, counts.DeleteCount);
  } catch (...) {
    Error raised = job.LoggedAndRaised(std::string(d.changed_copy.step_text),
                                       std::string(d.changed_copy.failure_text));
    job.TableRecordset().Close();
    throw raised;
  }
}

CopyProcedure DispatchProcedure(const TableDescriptor& descriptor) {
  return [&descriptor](CopyContext& job, const std::string& table, const std::string& bus,
                       SyncMethod method) {
    if (method == SyncMethod::kFullTable) {
      if (descriptor.own_full_copy) {
        descriptor.own_full_copy(job, descriptor, table, bus);
      } else {
        FullCopy(job, descriptor, table, bus);
      }
    } else if (method == SyncMethod::kChangedData) {
      if (descriptor.own_changed_copy) {
        descriptor.own_changed_copy(job, descriptor, table, bus);
      } else {
        ChangedCopy(job, descriptor, table, bus);
      }
    } else {
      return;
    }
    if (descriptor.after_copy) descriptor.after_copy(job, descriptor, table, bus);
  };
}

}  // namespace qor::worker
