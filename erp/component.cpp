/*
 * Implements Value's accessors, its equality and debug printing, and the helpers that raise the
 * component layer's "ERP" errors, each naming the class and the member in its description.
 */
#include "erp/component.h"

#include "common/error.h"

namespace qor::erp {

bool Value::IsNull() const {
  // An empty object pointer counts as Null, like a Null Variant.
  if (const ObjectPtr* object = std::get_if<ObjectPtr>(&value_)) return *object == nullptr;
  return std::get<Variant>(value_).IsNull();
}

const ObjectPtr& Value::object() const {
  // A static empty pointer lets the method return a reference even when the value holds no object.
  static const ObjectPtr kNone;
  const ObjectPtr* object = std::get_if<ObjectPtr>(&value_);
  return object ? *object : kNone;
}

const Variant& Value::variant() const {
  if (const Variant* v = std::get_if<Variant>(&value_)) return *v;
  const ObjectPtr& object = std::get<ObjectPtr>(value_);
  // An empty object pointer is shown as "(none)" in the message.
  throw Error(kTypeMismatch, "ERP",
              "Type mismatch: an object of class '" +
                  (object ? object->class_id() : std::string("(none)")) +
                  "' where a plain value was expected");
}

bool operator==(const Value& a, const Value& b) {
  // A plain value never equals an object, even a Null Variant against an empty pointer, although
  // IsNull is true for both.
  if (a.IsObject() || b.IsObject()) return a.IsObject() && b.IsObject() && a.object() == b.object();
  return a.variant() == b.variant();
}

std::string DebugString(const Value& v) {
  if (!v.IsObject()) return qor::DebugString(v.variant());
  return v.object() ? "object of class " + v.object()->class_id() : "no object";
}

void PrintTo(const Value& v, std::ostream* os) { *os << DebugString(v); }

void ThrowUnknownMember(const std::string& class_id, std::string_view member) {
  throw Error(kUnknownMember, "ERP",
              "Class '" + class_id + "' has no member '" + std::string(member) + "'");
}

void ThrowWrongArguments(const std::string& class_id, std::string_view member,
                         const std::string& why) {
  throw Error(
      kWrongArguments, "ERP",
      "Invalid arguments for '" + std::string(member) + "' of class '" + class_id + "': " + why);
}

void CheckRangeArguments(const std::string& class_id, std::string_view member,
                         std::size_t bounded_fields, std::size_t given) {
  // For example, a list method with two bounded fields needs 4 arguments, so 3 gives "it takes 4
  // range arguments, not 3".
  if (given != 2 * bounded_fields) {
    ThrowWrongArguments(class_id, member,
                        "it takes " + std::to_string(2 * bounded_fields) +
                            " range arguments, not " + std::to_string(given));
  }
}

}  // namespace qor::erp
