#include "worker/tables/copy_steps.h"

#include "common/crash_point.h"
#include "common/text.h"
#include "erp/audit.h"
#include "localdb/recordset.h"
#include "localdb/statement.h"
#include "worker/tables/row_filler.h"

namespace qor::worker::tables {
namespace {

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

}  // namespace

std::unique_ptr<localdb::BulkInserter> MakeRowInserter(CopyContext& job,
                                                       const TableDescriptor& table,
                                                       const std::string& local_table) {
  return localdb::MakeBulkInserter(job.Connection(), local_table, table.fill_row.AllColumns());
}

void InsertListedElements(CopyContext& job, const TableDescriptor& table, erp::Object& enumeration,
                          localdb::BulkInserter& inserter) {
  ValuesSink row(table.fill_row);
  while (HasMoreElements(enumeration)) {
    erp::Value element = enumeration.Call("nextElement");
    row.Reset();
    FillRow(table.fill_row, *element.object(), true, row);
    inserter.Add(row.values());
    ++job.Counts().InsertCount;
    CrashPoint("copy.row");
  }
}

AuditReading StartAuditReading(CopyContext& job, const TableDescriptor& table,
                               const std::string& local_table, const std::string& bus_component) {
  erp::ComponentFactory& erp = job.Erp();
  AuditReading r;
  r.manager = erp.Create(table.manager_class);
  r.object = erp.Create(table.object_class);
  r.criteria = erp.Create(erp::AuditCriteria::kClassId);
  r.period = erp.Create(erp::AuditPeriod::kClassId);
  for (std::size_t i = 0; i < table.key_parameters.size(); ++i) {
    r.parameters.push_back(erp.Create(erp::AuditParameter::kClassId));
  }
  r.reader = erp.Create(erp::kAuditReaderClassId);
  r.status = erp.Create(erp::RecordStatus::kClassId);

  r.manager->Call("initialize", {bus_component});
  erp::ObjectPtr start = job.LastUpdateAsJavaDate(local_table);
  r.end = job.NowAsJavaDate();
  r.period->Call("setFrom", {start});
  r.period->Call("setTo", {r.end});
  r.criteria->Call("setPeriod", {r.period});
  return r;
}

void ApplyChanges(CopyContext& job, const TableDescriptor& table, const std::string& local_table,
                  erp::Object& manager, erp::Object& reader, erp::Object& status) {
  CopyCounts& counts = job.Counts();
  const std::vector<localdb::ColumnInfo> columns = job.Connection().TableColumns(local_table);
  while (HasMoreElements(reader)) {
    erp::Value record = reader.Call("nextElement");
    erp::Value tuple = record.object()->Call("getTuple");
    erp::Value current_value = reader.Call("getCurrentObject", {tuple});
    erp::Object& current = *current_value.object();
    if (AsBoolean(status.Call("isDeleted", {record}))) {
      std::vector<Variant> key;
      std::string where = KeyClause(table.delete_key, columns, current, key);
      job.Connection().Execute("DELETE FROM " + local_table + where, key);
      ++counts.DeleteCount;
      CrashPoint("copy.change");
      continue;
    }
    // Both are asked, as the ERP's status object may count on it.
    bool inserted = AsBoolean(status.Call("isInserted", {record}));
    bool updated = AsBoolean(status.Call("isUpdated", {record}));
    if (!inserted && !updated) continue;
    std::vector<Variant> key;
    std::string where = KeyClause(table.select_key, columns, current, key);
    localdb::Recordset& rs = job.TableRecordset();
    rs.Open(job.Connection(), "select * from " + local_table + where,
            localdb::Recordset::CommandType::kText, key);
    // The counts follow the local table: an inserted record whose row exists is an update.
    bool new_row = rs.AtBOF();
    if (new_row) {
      rs.AddNew();
      ++counts.InsertCount;
    } else {
      ++counts.UpdateCount;
    }
    if (table.write_changed_row) {
      table.write_changed_row(job, table, manager, current, new_row);
    } else {
      RecordsetSink sink(rs);
      FillRow(table.fill_row, current, false, sink);
    }
    rs.Update();
    rs.Close();
    CrashPoint("copy.change");
  }
}

}  // namespace qor::worker::tables
