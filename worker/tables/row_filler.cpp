#include "worker/tables/row_filler.h"

#include "common/error.h"
#include "worker/tables/conversions.h"

namespace qor::worker {

Variant Convert(tables::Conversion conversion, const erp::Value& value) {
  switch (conversion) {
    case tables::Conversion::kNone:
      return value.variant();
    case tables::Conversion::kDate: {
      if (value.IsNull()) return Variant();
      if (!value.IsObject()) {
        throw Error(kTypeMismatch, "JavaDateToDate",
                    "Type mismatch: a date getter gave no Java date");
      }
      std::optional<DateTime> date = JavaDateToDate(*value.object());
      return date ? Variant(*date) : Variant();
    }
    case tables::Conversion::kYesNo:
      return Variant(static_cast<long long>(YesNoToFlag(value.variant())));
    case tables::Conversion::kTwoDecimals:
      if (value.variant().IsNull()) return Variant();
      return Variant(RoundHalfEven(value.variant().ToDouble(), 2));
  }
  return Variant();
}

void FillRow(const tables::RowFiller& filler, erp::Object& source, bool listed, RowSink& sink) {
  // Only a filler with computed columns keeps the assigned values for them.
  std::vector<Variant> assigned(filler.computed.empty() ? 0 : filler.columns.size());
  for (std::size_t i = 0; i < filler.columns.size(); ++i) {
    const tables::ColumnMapping& column = filler.columns[i];
    if (column.listed_only && !listed) continue;
    erp::Value value = source.Call(column.getter);
    Variant converted = Convert(column.conversion, value);
    if (!assigned.empty()) assigned[i] = converted;
    sink.Set(i, column.column, std::move(converted));
  }
  for (std::size_t k = 0; k < filler.computed.size(); ++k) {
    const tables::ComputedColumn& column = filler.computed[k];
    sink.Set(filler.columns.size() + k, column.column, column.compute(assigned));
  }
}

Variant KeyValue(erp::Object& current, const tables::KeyColumn& key) {
  Variant value = current.Call(key.getter).variant();
  switch (key.kind) {
    case tables::KeyKind::kText:
      return value.IsNull() ? value : Variant(value.ToText());
    case tables::KeyKind::kNumber:
      return value.IsNumeric() || value.IsNull() ? value : Variant(value.ToDouble());
    case tables::KeyKind::kDateTime:
      return value.IsNull() ? value : Variant(value.ToDateTime());
    case tables::KeyKind::kTwoDecimals:
      return Variant(RoundHalfEven(value.ToDouble(), 2));
  }
  return value;
}

bool AsBoolean(const erp::Value& value) { return !value.IsNull() && value.variant().ToBoolean(); }

bool HasMoreElements(erp::Object& enumeration) {
  return AsBoolean(enumeration.Call("hasMoreElements"));
}

}  // namespace qor::worker
