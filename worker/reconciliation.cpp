#include "worker/reconciliation.h"

#include <cmath>
#include <cstdio>

#include "common/text.h"
#include "localdb/access_path.h"
#include "localdb/row_stream.h"
#include "operations/table_guards.h"
#include "worker/tables/row_filler.h"

namespace qor::worker {
namespace {

using tables::KeyColumn;
using tables::KeyKind;
using tables::TableDescriptor;

// A number as the same text on both sides, whether it arrives as a whole number, a double or a
// numeric text (ODBC drivers differ in which).
void AppendNumber(std::string& out, const Variant& value) {
  const double number = value.ToDouble();
  if (std::nearbyint(number) == number && std::fabs(number) < 9.0e15) {
    out += std::to_string(static_cast<long long>(number));
    return;
  }
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", number);
  out += text;
}

// One key value as text that the ERP's value and the stored one share: the kind of the key
// clause decides, as it decides how the copies bind the value.
void AppendCanonical(std::string& out, const KeyColumn& key, const Variant& value) {
  if (value.IsNull()) {
    out += "\x01N";
    return;
  }
  switch (key.kind) {
    case KeyKind::kDateTime:
      out += std::to_string(value.ToDateTime().seconds());
      return;
    case KeyKind::kTwoDecimals: {
      char text[40];
      std::snprintf(text, sizeof text, "%.2f", RoundHalfEven(value.ToDouble(), 2));
      out += text;
      return;
    }
    case KeyKind::kNumber:
      AppendNumber(out, value);
      return;
    case KeyKind::kText:
      if (value.IsNumeric()) {
        AppendNumber(out, value);
      } else {
        out += value.ToText();
      }
      return;
  }
}

// FNV-1a over the text, then a finalizer that spreads its bits (splitmix64), so that a sum of
// hashes does not let neighbouring keys cancel out.
std::uint64_t Hash64(const std::string& text) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebull;
  h ^= h >> 31;
  return h;
}

// The ERP's rows as the full copy lists them; nothing when the list call gives no list.
std::optional<KeyDigest> ErpDigest(CopyContext& job, const TableDescriptor& d,
                                   const std::string& bus_component) {
  erp::ObjectPtr manager = job.Erp().Create(d.manager_class);
  manager->Call("initialize", {bus_component});
  erp::Value list = manager->Call(d.list.method, d.list.args);
  if (list.IsNull()) {
    manager->Call("Close");
    return std::nullopt;
  }
  KeyDigest digest;
  std::vector<Variant> values;
  erp::Object& enumeration = *list.object();
  while (HasMoreElements(enumeration)) {
    erp::Value element = enumeration.Call("nextElement");
    values.clear();
    for (const KeyColumn& key : d.select_key) values.push_back(KeyValue(*element.object(), key));
    digest.Add(d.select_key, values);
  }
  manager->Call("Close");
  return digest;
}

KeyDigest LocalDigest(CopyContext& job, const TableDescriptor& d, const std::string& table) {
  std::string columns;
  for (const KeyColumn& key : d.select_key) {
    columns += (columns.empty() ? "" : ", ") + std::string(key.column);
  }
  localdb::StreamingReader reader(job.Connection(), localdb::AccessPathFromEnvironment());
  auto rows = reader.Open("SELECT " + columns + " FROM " + table, {});
  KeyDigest digest;
  while (rows->Fetch()) digest.Add(d.select_key, rows->CurrentRow());
  return digest;
}

std::string DriftText(const std::string& table, const KeyDigest& erp, const KeyDigest& local) {
  std::string text = "Reconciliation of " + table + " found a difference: the ERP lists " +
                     operations::GroupedNumber(erp.rows()) + (erp.rows() == 1 ? " row" : " rows") +
                     ", the local table holds " + operations::GroupedNumber(local.rows());
  if (erp.rows() == local.rows()) text += ", but their keys differ";
  return text + "; its next run is a full copy";
}

}  // namespace

void KeyDigest::Add(std::span<const KeyColumn> keys, std::span<const Variant> values) {
  std::string text;
  for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
    if (i > 0) text += '\x1f';
    AppendCanonical(text, keys[i], values[i]);
  }
  sum_ += Hash64(text);
  ++rows_;
}

bool Reconciled(const TableDescriptor& table) {
  return table.own_full_copy == nullptr && !table.select_key.empty();
}

void ReconcileWhenDue(CopyContext& job, const TableDescriptor& d, const std::string& table,
                      const std::string& bus_component) {
  if (!Reconciled(d)) return;
  const std::string row = SettingsRowName(table);
  try {
    const DateTime now = DateTime::Now();
    switch (operations::ReconciliationDue(job.Connection(), row, now)) {
      case operations::ReconcileTurn::kNotDue:
        return;
      case operations::ReconcileTurn::kFirst:
        operations::StampReconciliation(job.Connection(), row, now);
        return;
      case operations::ReconcileTurn::kDue:
        break;
    }
    std::optional<KeyDigest> erp = ErpDigest(job, d, bus_component);
    if (!erp) return;
    const KeyDigest local = LocalDigest(job, d, table);
    if (!(*erp == local)) operations::AskFullCopy(job.Connection(), row);
    operations::StampReconciliation(job.Connection(), row, now);
    if (!(*erp == local)) job.ReportDrift(DriftText(table, *erp, local));
  } catch (...) {
    // The copy has completed; the check is tried again at the next run.
    const Error e = CurrentError();
    job.LogCopyError(Error(e.number(), "Reconciliation",
                           "The reconciliation of " + table + " failed: " + e.description()));
  }
}

}  // namespace qor::worker
