/*
 * Turns ERP getter values into local Variants and writes them into rows. FillRow calls each mapped
 * getter on the source, passes the value through Convert and hands the result to a RowSink by
 * filler position. ChangedRow turns that position into a table index through Placed, which is
 * built once from RowFiller::AllColumns, and it starts from the stored row or from all Nulls.
 * KeyValue shapes key values for binding, and Elements walks an enumeration either in place
 * through erp::ElementCursor or by hasMoreElements and nextElement.
 */
#include "worker/tables/row_filler.h"

#include "common/error.h"
#include "common/text.h"
#include "worker/tables/conversions.h"

namespace qor::worker {

// A Null date stays Null, a value that is not an object raises kTypeMismatch, and a date that
// JavaDateToDate cannot give becomes Null. Yes/no becomes the integer from YesNoToFlag, and a
// two-decimal value keeps Null or rounds through RoundHalfEven.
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
  // Reached only for a value outside the enumeration, and that gives Null.
  return Variant();
}

ChangedRow::Placed::Placed(const std::vector<localdb::ColumnInfo>& table,
                           const tables::RowFiller& filler)
    : table_(table) {
  for (const std::string& name : filler.AllColumns()) {
    auto it = std::find_if(table_.begin(), table_.end(), [&](const localdb::ColumnInfo& c) {
      return EqualsIgnoreCase(c.name, name);
    });
    if (it == table_.end()) {
      throw Error(kDatabaseError, "ChangedRow",
                  "The local table has no column '" + name + "' that " + std::string(filler.name) +
                      " writes");
    }
    // at_[i] is the table index of AllColumns()[i], with mapping columns first and computed ones
    // after, which are the same positions FillRow passes to Set. The first case-insensitive match
    // wins, so a filler column "Line" finds the table's "line".
    at_.push_back(static_cast<std::size_t>(it - table_.begin()));
  }
}

ChangedRow::ChangedRow(const Placed& placed, std::optional<std::vector<Variant>> stored)
    : placed_(placed), stored_(std::move(stored)) {
  // stored_ keeps the row as it was before the change, for stored(), while values_ takes the
  // filler's writes. A new row is as wide as the table and every value in it is Null.
  values_ = stored_ ? *stored_ : std::vector<Variant>(placed.table().size());
}

const Variant& ChangedRow::Field(std::string_view column) const {
  const std::vector<localdb::ColumnInfo>& table = placed_.table();
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (EqualsIgnoreCase(table[i].name, column)) return values_[i];
  }
  throw Error(kDatabaseError, "ChangedRow",
              "The local table has no column '" + std::string(column) + "'");
}

void FillRow(const tables::RowFiller& filler, erp::Object& source, bool listed, RowSink& sink) {
  // Only a filler with computed columns keeps the assigned values for them.
  std::vector<Variant> assigned(filler.computed.empty() ? 0 : filler.columns.size());
  for (std::size_t i = 0; i < filler.columns.size(); ++i) {
    const tables::ColumnMapping& column = filler.columns[i];
    // A skipped column is never set, so a ChangedRow keeps its stored value (Null when new), and
    // assigned keeps Null for any computed column that reads it.
    if (column.listed_only && !listed) continue;
    erp::Value value = source.Call(column.getter);
    Variant converted = Convert(column.conversion, value);
    if (!assigned.empty()) assigned[i] = converted;
    sink.Set(i, column.column, std::move(converted));
  }
  for (std::size_t k = 0; k < filler.computed.size(); ++k) {
    const tables::ComputedColumn& column = filler.computed[k];
    // Computed columns sit after the mapping columns: with 5 mappings, computed column k goes to
    // position 5 + k, matching AllColumns.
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

Elements::Elements(erp::Object& enumeration)
    : enumeration_(enumeration), cursor_(dynamic_cast<erp::ElementCursor*>(&enumeration)) {}

erp::Object* Elements::Next() {
  if (cursor_ != nullptr) return cursor_->NextInPlace();
  if (!HasMoreElements(enumeration_)) return nullptr;
  // element_ holds the element that the returned pointer refers to, which is why that pointer
  // lasts only until the next call overwrites it.
  element_ = enumeration_.Call("nextElement");
  if (!element_.object()) {
    throw Error(kTypeMismatch, "ERP", "Type mismatch: nextElement gave no object");
  }
  return element_.object().get();
}

bool AsBoolean(const erp::Value& value) { return !value.IsNull() && value.variant().ToBoolean(); }

bool HasMoreElements(erp::Object& enumeration) {
  return AsBoolean(enumeration.Call("hasMoreElements"));
}

}  // namespace qor::worker
