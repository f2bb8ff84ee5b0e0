/*
 * Turns a record's stored values into what the table's getters give. Call maps a getter name to a
 * field index and hands it to Get. ReadField gives the same value by position, but a date-time
 * comes back as the local time its Java date would show rather than as the date object, and it can
 * move a plain value out instead of copying it.
 */
#include "erp/record_object.h"

#include "erp/java_date.h"

namespace qor::erp {

RecordObject::RecordObject(const TableDef& table, std::vector<Variant> values,
                           std::vector<bool> visible)
    : table_(table), values_(std::move(values)), visible_(std::move(visible)) {
  // Padding makes every field index of the table valid for at(); an empty visibility list stays
  // empty, which IsVisible reads as every field visible.
  values_.resize(table_.fields.size());
  if (!visible_.empty()) visible_.resize(table_.fields.size(), false);
}

Value RecordObject::Get(std::size_t field) const {
  if (!IsVisible(field)) return Value();
  const Variant& v = values_.at(field);
  switch (table_.fields[field].type) {
    case FieldType::kDateTime:
      if (v.IsNull()) return Value(ObjectPtr(JavaDate::ErpEmptyDate()));
      return Value(ObjectPtr(JavaDate::FromLocal(v.ToDateTime())));
    case FieldType::kDate:
      if (v.IsNull()) return Value();
      return Value(Variant(v.ToDateTime().Date()));
    default:
      return Value(v);
  }
}

FieldValue RecordObject::ReadField(std::size_t field, bool take) {
  // As Get, without the Java date: what it would show instead.
  FieldValue out;
  if (!IsVisible(field)) return out;
  Variant& v = values_.at(field);
  switch (table_.fields[field].type) {
    case FieldType::kDateTime:
      out.date_shown = ShownLocal(v.IsNull() ? ErpEmptyDateTime() : v.ToDateTime());
      break;
    case FieldType::kDate:
      if (!v.IsNull()) out.plain = Variant(v.ToDateTime().Date());
      break;
    default:
      out.plain = take ? std::move(v) : v;
  }
  return out;
}

Value RecordObject::Call(std::string_view name, std::span<const Value> args) {
  std::optional<std::size_t> field = table_.GetterField(name);
  if (!field) ThrowUnknownMember(class_id(), name);
  if (!args.empty()) ThrowWrongArguments(class_id(), name, "a getter takes no arguments");
  return Get(*field);
}

}  // namespace qor::erp
