#include "worker/tables/getter_plan.h"

#include "common/error.h"
#include "worker/tables/conversions.h"

namespace qor::worker {
namespace {

// A value read by position through the column's conversion, as Convert gives it for the
// value the getter gives; nothing where Convert would refuse it, which the caller then reads
// by name to raise Convert's own error.
std::optional<Variant> Converted(tables::Conversion conversion, erp::FieldValue& value) {
  if (value.date_shown) {
    if (conversion != tables::Conversion::kDate) return std::nullopt;
    std::optional<DateTime> date = DateShownToDate(*value.date_shown);
    return date ? Variant(*date) : Variant();
  }
  Variant& plain = value.plain;
  switch (conversion) {
    case tables::Conversion::kNone:
      return std::move(plain);
    case tables::Conversion::kDate:
      if (plain.IsNull()) return Variant();
      return std::nullopt;
    case tables::Conversion::kYesNo:
      return Variant(static_cast<long long>(YesNoToFlag(plain)));
    case tables::Conversion::kTwoDecimals:
      if (plain.IsNull()) return Variant();
      return Variant(RoundHalfEven(plain.ToDouble(), 2));
  }
  return std::nullopt;
}

}  // namespace

GetterPlan::GetterPlan(const tables::RowFiller& filler, bool listed)
    : filler_(filler),
      listed_(listed),
      assigned_(filler.computed.empty() ? 0 : filler.columns.size()) {}

void GetterPlan::Resolve(const erp::FieldSource& source) {
  const std::size_t n = filler_.columns.size();
  positions_.assign(n, std::nullopt);
  last_read_.assign(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    positions_[i] = source.GetterPosition(filler_.columns[i].getter);
  }
  // A value read by two columns is taken only by the second.
  for (std::size_t i = 0; i < n; ++i) {
    if (!positions_[i]) continue;
    last_read_[i] = true;
    for (std::size_t later = i + 1; later < n && last_read_[i]; ++later) {
      const tables::ColumnMapping& column = filler_.columns[later];
      bool reads = !(column.listed_only && !listed_) && positions_[later] == positions_[i];
      last_read_[i] = !reads;
    }
  }
  layout_ = source.layout();
}

void GetterPlan::Fill(erp::Object& source, RowSink& sink, bool take) {
  auto* fields = dynamic_cast<erp::FieldSource*>(&source);
  if (fields == nullptr) {
    FillRow(filler_, source, listed_, sink);
    return;
  }
  if (fields->layout() != layout_) Resolve(*fields);
  for (std::size_t i = 0; i < filler_.columns.size(); ++i) {
    const tables::ColumnMapping& column = filler_.columns[i];
    if (column.listed_only && !listed_) continue;
    std::optional<Variant> converted;
    if (positions_[i]) {
      erp::FieldValue value = fields->ReadField(*positions_[i], take && last_read_[i]);
      converted = Converted(column.conversion, value);
    }
    // By name: a getter that the object lacks raises its error, a value the conversion does
    // not take raises Convert's.
    if (!converted) converted = Convert(column.conversion, source.Call(column.getter));
    if (!assigned_.empty()) assigned_[i] = *converted;
    sink.Set(i, column.column, std::move(*converted));
  }
  for (std::size_t k = 0; k < filler_.computed.size(); ++k) {
    const tables::ComputedColumn& column = filler_.computed[k];
    sink.Set(filler_.columns.size() + k, column.column, column.compute(assigned_));
  }
}

}  // namespace qor::worker
