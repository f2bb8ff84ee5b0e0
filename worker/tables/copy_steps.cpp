#include "worker/tables/copy_steps.h"

#include "common/crash_point.h"
#include "common/text.h"
#include "erp/audit.h"
#include "localdb/statement.h"
#include "operations/table_guards.h"
#include "worker/tables/getter_plan.h"
#include "worker/tables/row_filler.h"

namespace qor::worker::tables {
namespace {

std::vector<std::string> KeyColumns(const std::vector<KeyColumn>& keys) {
  std::vector<std::string> columns;
  for (const KeyColumn& key : keys) columns.emplace_back(key.column);
  return columns;
}

// The values of the current object for a key, ready to be bound.
std::vector<Variant> KeyValues(const std::vector<KeyColumn>& keys, erp::Object& current) {
  std::vector<Variant> values;
  for (const KeyColumn& key : keys) values.push_back(KeyValue(current, key));
  return values;
}

// The refusal of a full copy, with what the operator may do about it.
Error ShrinkRefused(const std::string& local_table, long long new_rows, long long old_rows) {
  return Error(kShrinkRefused, "Shrink guard",
               operations::ShrinkRefusalText(local_table, new_rows, old_rows) +
                   "; the old rows and lutm are kept. When the ERP's rows are right, allow the "
                   "next full copy in the table's settings or with QORServer --allow-shrink " +
                   ToLower(local_table));
}

}  // namespace

void FailCopy(CopyContext& job, const CopyTexts& texts, const erp::ObjectPtr& manager) {
  Error raised = job.LoggedAndRaised(std::string(texts.step_text), std::string(texts.failure_text));
  if (manager) {
    try {
      manager->Call("Close");
    } catch (...) {
      // The copy's own error is the one to report.
    }
  }
  throw raised;
}

std::unique_ptr<localdb::TableLoad> BeginRowLoad(CopyContext& job, const TableDescriptor& table,
                                                 const std::string& local_table) {
  localdb::AccessPath path = localdb::AccessPathFromEnvironment();
  job.Connection().SetCommandTimeout(150);
  return localdb::BeginTableLoad(job.Connection(), local_table, table.fill_row.AllColumns(), path);
}

void FillListedElements(CopyContext& job, const TableDescriptor& table, erp::Object& enumeration,
                        RowBatcher& rows) {
  ValuesSink row(table.fill_row);
  GetterPlan plan(table.fill_row, true);
  Elements elements(enumeration);
  while (erp::Object* element = elements.Next()) {
    row.Reset();
    // The element is dropped once its row is filled: its values move into the row.
    plan.Fill(*element, row, true);
    rows.Add(row.values());
    ++job.Counts().inserted;
    CrashPoint("copy.row");
    job.StopIfClaimLost();
  }
}

void CommitRowLoad(CopyContext& job, localdb::TableLoad& load, const std::string& local_table,
                   const DateTime& start) {
  load.Commit([&](localdb::Executor& database) {
    job.CheckClaim(database);
    // Decided inside the last step, where both counts are known without another pass over the
    // rows, and where a refusal undoes the replacement with the rest of the transaction.
    const std::string row = SettingsRowName(local_table);
    if (operations::ReadShrinkRule(database, row)
            .Refuses(load.rows_replaced(), load.rows_added())) {
      throw ShrinkRefused(local_table, load.rows_added(), load.rows_replaced());
    }
    operations::EndFullCopyFlags(database, row);
    job.StampLastUpdate(database, local_table, start);
    // Inside the last step: the old rows are already replaced, but not yet committed.
    CrashPoint("copy.stamped");
  });
  job.NoteLockWait(load.lock_wait_seconds());
}

void EndEmptyListing(CopyContext& job, const TableDescriptor& table, const std::string& local_table,
                     const DateTime& start) {
  const std::string row = SettingsRowName(local_table);
  const operations::ShrinkRule rule = operations::ReadShrinkRule(job.Connection(), row);
  if (rule.allowed) {
    // The operator said the ERP's rows stand, however few: none at all, here.
    auto load = BeginRowLoad(job, table, local_table);
    CommitRowLoad(job, *load, local_table, start);
    return;
  }
  // Counted only here, where the ERP listed nothing: a full copy that lists rows counts the
  // old ones as its load deletes them.
  const long long old_rows =
      job.Connection().Query("SELECT COUNT(*) FROM " + local_table)[0][0].ToInteger();
  if (rule.Refuses(old_rows, 0)) throw ShrinkRefused(local_table, 0, old_rows);
  operations::EndFullCopyFlags(job.Connection(), row);
  job.StampLastUpdate(local_table, start);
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
  DateTime from, to;
  erp::ObjectPtr start = job.LastUpdateAsJavaDate(local_table, &from);
  r.end = job.NowAsJavaDate(&to);
  job.NoteChangedPeriod(from, to);
  r.period->Call("setFrom", {start});
  r.period->Call("setTo", {r.end});
  r.criteria->Call("setPeriod", {r.period});
  return r;
}

RowChanges BeginRowChanges(CopyContext& job, const TableDescriptor& table,
                           const std::string& local_table) {
  localdb::AccessPath path = localdb::AccessPathFromEnvironment();
  RowChanges rows;
  rows.changes =
      localdb::BeginTableChanges(job.Connection(), local_table, KeyColumns(table.delete_key),
                                 KeyColumns(table.select_key), path);
  rows.placed = std::make_unique<ChangedRow::Placed>(rows.changes->columns(), table.fill_row);
  return rows;
}

void ApplyChanges(CopyContext& job, const TableDescriptor& table, RowChanges& rows,
                  erp::Object& manager, erp::Object& reader, erp::Object& status) {
  CopyCounts& counts = job.Counts();
  localdb::TableChanges& changes = *rows.changes;
  while (HasMoreElements(reader)) {
    erp::Value record = reader.Call("nextElement");
    erp::Value tuple = record.object()->Call("getTuple");
    erp::Value current_value = reader.Call("getCurrentObject", {tuple});
    erp::Object& current = *current_value.object();
    if (AsBoolean(status.Call("isDeleted", {record}))) {
      changes.Delete(KeyValues(table.delete_key, current));
      ++counts.deleted;
      CrashPoint("copy.change");
      job.StopIfClaimLost();
      continue;
    }
    // Both are asked, as the ERP's status object may count on it.
    bool inserted = AsBoolean(status.Call("isInserted", {record}));
    bool updated = AsBoolean(status.Call("isUpdated", {record}));
    if (!inserted && !updated) continue;
    // The counts follow the local table: an inserted record whose row exists is an update.
    ChangedRow row(*rows.placed, changes.Find(KeyValues(table.select_key, current)));
    ++(row.is_new() ? counts.inserted : counts.updated);
    if (table.write_changed_row) {
      table.write_changed_row(job, table, manager, current, row);
    } else {
      FillRow(table.fill_row, current, false, row);
    }
    if (row.is_new()) {
      changes.Insert(row.values());
    } else {
      changes.Update(row.stored(), row.values());
    }
    CrashPoint("copy.change");
    job.StopIfClaimLost();
  }
}

void InsertListedElements(CopyContext& job, const TableDescriptor& table, erp::Object& enumeration,
                          RowChanges& rows) {
  while (HasMoreElements(enumeration)) {
    erp::Value element = enumeration.Call("nextElement");
    ChangedRow row(*rows.placed, std::nullopt);
    FillRow(table.fill_row, *element.object(), true, row);
    rows.changes->Insert(row.values());
    ++job.Counts().inserted;
    job.StopIfClaimLost();
  }
}

void CommitRowChanges(CopyContext& job, RowChanges& rows, const std::string& local_table,
                      const std::optional<DateTime>& stamp) {
  rows.changes->Commit([&](localdb::Executor& database) {
    job.CheckClaim(database);
    if (stamp) job.StampLastUpdate(database, local_table, *stamp);
    CrashPoint("copy.stamped");
  });
  job.NoteLockWait(rows.changes->lock_wait_seconds());
}

}  // namespace qor::worker::tables
