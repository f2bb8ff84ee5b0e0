// The ERP's business components as the worker reaches them: objects created from a class
// identifier, whose members are called by name without regard to case.
//
// The copy procedures speak only this interface, so the store-backed components
// (StoreComponentFactory), a test's scripted fake and, later, a binding to a live ERP can
// stand behind it alike.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/date_time.h"
#include "common/error_numbers.h"
#include "common/variant.h"

namespace qor::erp {

class Object;
using ObjectPtr = std::shared_ptr<Object>;

// What a member takes and gives: a plain value (Null included) or an object.
class Value {
 public:
  Value() = default;  // Null
  Value(Variant v) : value_(std::move(v)) {}
  Value(const char* text) : value_(Variant(text)) {}
  Value(std::string text) : value_(Variant(std::move(text))) {}
  Value(int v) : value_(Variant(v)) {}
  Value(long long v) : value_(Variant(v)) {}
  Value(double v) : value_(Variant(v)) {}
  Value(bool v) : value_(Variant(v)) {}
  Value(ObjectPtr object) : value_(std::move(object)) {}

  bool IsNull() const;  // a Null value or an empty object pointer
  bool IsObject() const { return std::holds_alternative<ObjectPtr>(value_); }
  // The object, or nullptr when the value is no object.
  const ObjectPtr& object() const;
  // The plain value; an object gives an Error (number 13, source "ERP").
  const Variant& variant() const;

  // Plain values compare as Variants do; objects by identity.
  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<Variant, ObjectPtr> value_;
};

// An ERP object: a manager, an enumeration, a business object, an audit class or a Java date.
class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;
  // The class identifier it was created from ("ServiceTypes.ServiceTypesManager").
  virtual const std::string& class_id() const = 0;
  // Calls the member `name`, matched without regard to case. An unknown member, or arguments
  // it cannot take, raise an Error whose description names the class and the member.
  virtual Value Call(std::string_view name, std::span<const Value> args) = 0;

  Value Call(std::string_view name, std::initializer_list<Value> args) {
    return Call(name, std::span<const Value>(args.begin(), args.size()));
  }
  Value Call(std::string_view name) { return Call(name, std::span<const Value>()); }
};

// What a getter gives, read by position (FieldSource::ReadField) instead of called: a plain
// value (Null included), or, for a getter that gives a Java date, the local date and time that
// the date shows (JavaDate::ToLocal), without the date itself.
struct FieldValue {
  Variant plain;
  std::optional<DateTime> date_shown;
};

// A business object whose getters can be found once and then read by position: a store's list
// elements and the audit reader's current objects. A copy reads many objects of one class: it
// looks each getter's name up once, on the first of them, and reads every object of the same
// layout through the positions, with no name looked up and no object made per value. Reached
// from an Object by dynamic_cast; an object that is none is read by name (Object::Call).
class FieldSource {
 public:
  virtual ~FieldSource() = default;
  // The same for every object whose getters stand at the same positions.
  virtual const void* layout() const = 0;
  // The position of the getter `name` (any case) that takes no arguments, or nothing when the
  // object has no such getter.
  virtual std::optional<std::size_t> GetterPosition(std::string_view name) const = 0;
  // What the getter at `position` gives, as Call(name) gives it. With `take` a plain value is
  // moved out of the object, whose getter then gives an unspecified value: for an object read
  // once and dropped. REQUIRES: `position` came from GetterPosition on this layout.
  virtual FieldValue ReadField(std::size_t position, bool take) = 0;
};

// An enumeration whose elements can be read one by one in an object that it keeps and fills
// again for each, instead of an object made per element (nextElement). Reached from an Object
// by dynamic_cast.
class ElementCursor {
 public:
  virtual ~ElementCursor() = default;
  // The next element, or nullptr at the end (hasMoreElements then gives false). The element
  // is the enumeration's: it holds its values until the next call. Mixed with
  // hasMoreElements/nextElement, the elements come in order, each once.
  virtual Object* NextInPlace() = 0;
};

// Creates objects from class identifiers.
class ComponentFactory {
 public:
  virtual ~ComponentFactory() = default;
  // An unknown class identifier raises an Error whose description names it.
  virtual ObjectPtr Create(std::string_view class_id) = 0;
};

// For test failure messages: the plain value, or the object's class.
std::string DebugString(const Value& v);
void PrintTo(const Value& v, std::ostream* os);

// The error for a member that `class_id` does not have.
[[noreturn]] void ThrowUnknownMember(const std::string& class_id, std::string_view member);

// The component layer raises its errors with source "ERP" and the numbers of
// common/error_numbers.h: kTypeMismatch (a value of the wrong kind, an object as value),
// kCannotCreateObject (no component has that class identifier), kUnknownMember,
// kWrongArguments (wrong number of arguments or invalid value) and kComponentError (any other
// failure of a component or the store).

// The error for a member called with arguments it cannot take.
[[noreturn]] void ThrowWrongArguments(const std::string& class_id, std::string_view member,
                                      const std::string& why);
// Refuses (as ThrowWrongArguments) a list method's call that does not give two arguments, a
// lowest and a highest value, for each of its `bounded_fields`.
void CheckRangeArguments(const std::string& class_id, std::string_view member,
                         std::size_t bounded_fields, std::size_t given);

// The class identifier of enumerations.
inline constexpr const char* kEnumerationClassId = "java.util.Enumeration";

}  // namespace qor::erp
