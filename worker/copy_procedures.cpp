#include "worker/copy_procedures.h"

#include "common/text.h"
#include "erp/audit.h"
#include "localdb/bulk_inserter.h"
#include "localdb/statement.h"
#include "worker/tables/conversions.h"
#include "worker/tables/row_filler.h"

namespace qor::worker {
namespace {

using tables::KeyColumn;
using tables::TableDescriptor;

// The column as the local table spells it, quoted: a key named "Line" finds the column line,
// or LINE, whatever case the schema gave it. A name the table does not have stays as it is, for
// the statement to refuse.
std::string LocalColumnName(const std::vector<localdb::ColumnInfo>& columns,
                            std::string_view name) {
  for (const localdb::ColumnInfo& c : columns) {
    if (EqualsIgnoreCase(c.name, name)) return localdb::QuoteName(c.name);
  }
  return std::string(name);
}

// " where c1 = ? and c2 = ?" and the values of the current object to bind to it.
std::string KeyClause(const std::vector<KeyColumn>& keys,
                      const std::vector<localdb::ColumnInfo>& columns, erp::Object& current,
                      std::vector<Variant>& values) {
  std::string clause;
  for (const KeyColumn& key : keys) {
    clause += clause.empty() ? " where " : " and ";
    clause += LocalColumnName(columns, key.column) + " = ?";
    values.push_back(KeyValue(current, key));
  }
  return clause;
}

std::vector<std::string> FillerColumns(const tables::RowFiller& filler) {
  std::vector<std::string> columns;
  for (const auto& c : filler.columns) columns.emplace_back(c.column);
  return columns;
}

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
      auto inserter = localdb::MakeBulkInserter(job.Connection(), table, FillerColumns(d.fill_row));
      if (d.stamp_start_after_open) start = DateTime::Now();
      ValuesSink row(d.fill_row);
      while (HasMoreElements(enumeration)) {
        erp::Value element = enumeration.Call("nextElement");
        row.Reset();
        FillRow(d.fill_row, *element.object(), true, row);
        inserter->Add(row.values());
        ++counts.InsertCount;
      }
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
    const std::vector<localdb::ColumnInfo> columns = job.Connection().TableColumns(table);
    while (HasMoreElements(*reader)) {
      erp::Value record = reader->Call("nextElement");
      erp::Value tuple = record.object()->Call("getTuple");
      erp::Value current_value = reader->Call("getCurrentObject", {tuple});
      erp::Object& current = *current_value.object();
      if (AsBoolean(status->Call("isDeleted", {record}))) {
        std::vector<Variant> key;
        std::string where = KeyClause(d.delete_key, columns, current, key);
        job.Connection().Execute("DELETE FROM " + table + where, key);
        ++counts.DeleteCount;
        continue;
      }
      // Both are asked, as the ERP's status object may count on it.
      bool inserted = AsBoolean(status->Call("isInserted", {record}));
      bool updated = AsBoolean(status->Call("isUpdated", {record}));
      if (!inserted && !updated) continue;
      std::vector<Variant> key;
      std::string where = KeyClause(d.select_key, columns, current, key);
      localdb::Recordset& rs = job.TableRecordset();
      rs.Open(job.Connection(), "select * from " + table + where,
              localdb::Recordset::CommandType::kText, key);
      // The counts follow the local table: an inserted record whose row exists is an update.
      bool new_row = rs.AtBOF();
      if (new_row) {
        rs.AddNew();
        ++counts.InsertCount;
      } else {
        ++counts.UpdateCount;
      }
      if (d.write_changed_row) {
        d.write_changed_row(job, d, *manager, current, new_row);
      } else {
        RecordsetSink sink(rs);
        FillRow(d.fill_row, current, false, sink);
      }
      rs.Update();
      rs.Close();
    }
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
      FullCopy(job, descriptor, table, bus);
    } else if (method == SyncMethod::kChangedData) {
      ChangedCopy(job, descriptor, table, bus);
    }
  };
}

}  // namespace qor::worker
