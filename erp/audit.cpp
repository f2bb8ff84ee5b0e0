/*
 * Implements the scripted members of the audit classes. Each Call lowercases the member name, so
 * "SetFrom" and "setfrom" are the same member, checks the argument count, then stores into or
 * reads from the object's fields. Dates arrive as Java dates, local date-times or ISO text and are
 * kept as whole seconds since the epoch; getters hand them back as new Java dates in milliseconds.
 * Criteria keep the period and parameter objects themselves for a reader to interpret later.
 * Unknown members and bad arguments go to ThrowUnknownMember and ThrowWrongArguments, which name
 * the class and member.
 */
#include "erp/audit.h"

#include <algorithm>

#include "common/error.h"
#include "common/text.h"
#include "erp/java_date.h"

namespace qor::erp {
namespace {

// The message spells out both counts: count 1 with 2 arguments gives "it takes 1 argument, not 2";
// count 0 gives "it takes 0 arguments, not 1".
void ExpectArguments(const Object& o, std::string_view member, std::span<const Value> args,
                     std::size_t count) {
  if (args.size() != count) {
    ThrowWrongArguments(o.class_id(), member,
                        "it takes " + std::to_string(count) + " argument" +
                            (count == 1 ? "" : "s") + ", not " + std::to_string(args.size()));
  }
}

// An instant from a Java date, a local date-time or its ISO text.
std::int64_t InstantArgument(const Object& o, std::string_view member, const Value& v) {
  // An object argument must be a JavaDate, whose epoch seconds are the instant; any other object
  // is rejected with its class named, not converted to text.
  if (const ObjectPtr& object = v.object()) {
    if (auto* date = dynamic_cast<JavaDate*>(object.get())) return date->epoch_seconds();
    ThrowWrongArguments(o.class_id(), member,
                        "expected a date, got an object of class '" + object->class_id() + "'");
  }
  try {
    // Null is raised inside the try so it gets the same "expected a date: " message as text that
    // fails to convert.
    if (v.IsNull()) throw Error(kWrongArguments, "ERP", "Null is no date");
    return InstantOfLocal(v.variant().ToDateTime());
  } catch (const Error& e) {
    ThrowWrongArguments(o.class_id(), member, "expected a date: " + e.description());
  }
}

// Null when the instant is unset; otherwise a fresh JavaDate, which takes milliseconds: 1700000000
// seconds becomes 1700000000000.
Value DateOrNull(const std::optional<std::int64_t>& instant) {
  if (!instant) return Value();
  return Value(ObjectPtr(std::make_shared<JavaDate>(*instant * 1000)));
}

}  // namespace

const std::string& AuditPeriod::class_id() const {
  // Built once from kClassId, so the reference returned stays valid for the whole run.
  static const std::string id = kClassId;
  return id;
}

Value AuditPeriod::Call(std::string_view name, std::span<const Value> args) {
  std::string key = ToLower(name);
  if (key == "setfrom" || key == "setto") {
    ExpectArguments(*this, name, args, 1);
    (key == "setfrom" ? from_ : to_) = InstantArgument(*this, name, args[0]);
    return Value();
  }
  if (key == "getfrom" || key == "getto") {
    ExpectArguments(*this, name, args, 0);
    return DateOrNull(key == "getfrom" ? from_ : to_);
  }
  ThrowUnknownMember(class_id(), name);
}

const std::string& AuditParameter::class_id() const {
  static const std::string id = kClassId;
  return id;
}

Value AuditParameter::Call(std::string_view name, std::span<const Value> args) {
  std::string key = ToLower(name);
  if (key == "setfieldname") {
    ExpectArguments(*this, name, args, 1);
    // The field code is trimmed, so " cwoc " is stored as "cwoc".
    field_name_ = Trim(args[0].variant().ToText());
    return Value();
  }
  if (key == "setfrom" || key == "setto") {
    ExpectArguments(*this, name, args, 1);
    (key == "setfrom" ? from_ : to_) = args[0];
    return Value();
  }
  if (key == "getfieldname" || key == "getfrom" || key == "getto") {
    ExpectArguments(*this, name, args, 0);
    if (key == "getfieldname") return Value(field_name_);
    return key == "getfrom" ? from_ : to_;
  }
  ThrowUnknownMember(class_id(), name);
}

const std::string& AuditCriteria::class_id() const {
  static const std::string id = kClassId;
  return id;
}

Value AuditCriteria::Call(std::string_view name, std::span<const Value> args) {
  std::string key = ToLower(name);
  if (key == "setperiod") {
    ExpectArguments(*this, name, args, 1);
    // A later setPeriod replaces the held period. Because the object is held, setFrom or setTo
    // called on it afterwards still changes these criteria.
    period_ = ObjectArgument<AuditPeriod>(*this, name, args, 0, "an audit.period");
    return Value();
  }
  if (key == "addparameter") {
    ExpectArguments(*this, name, args, 1);
    // find compares the shared pointers, so two distinct parameter objects with equal values are
    // both kept.
    auto parameter = ObjectArgument<AuditParameter>(*this, name, args, 0, "an audit.Parameter");
    // The criteria hold the object itself: added again, it is the same parameter.
    if (std::find(parameters_.begin(), parameters_.end(), parameter) == parameters_.end()) {
      parameters_.push_back(std::move(parameter));
    }
    return Value();
  }
  if (key == "addoutputfield") {
    ExpectArguments(*this, name, args, 1);
    // Output fields are appended in call order and not deduplicated.
    output_fields_.push_back(Trim(args[0].variant().ToText()));
    return Value();
  }
  ThrowUnknownMember(class_id(), name);
}

const std::string& AuditTuple::class_id() const {
  static const std::string id = kClassId;
  return id;
}

// A tuple has no scripted members: every name, whatever its arguments, ends in ThrowUnknownMember.
Value AuditTuple::Call(std::string_view name, std::span<const Value>) {
  ThrowUnknownMember(class_id(), name);
}

const std::string& ChangeRecord::class_id() const {
  static const std::string id = kClassId;
  return id;
}

Value ChangeRecord::Call(std::string_view name, std::span<const Value> args) {
  std::string key = ToLower(name);
  if (key == "gettuple") {
    ExpectArguments(*this, name, args, 0);
    // Each call hands out the same tuple object that the record holds.
    return Value(ObjectPtr(tuple_));
  }
  if (key == "gettime") {
    ExpectArguments(*this, name, args, 0);
    return DateOrNull(instant_);
  }
  ThrowUnknownMember(class_id(), name);
}

const std::string& RecordStatus::class_id() const {
  static const std::string id = kClassId;
  return id;
}

// The member name is resolved before the count is checked, so an unknown name is reported as
// unknown even when its arguments are wrong too.
Value RecordStatus::Call(std::string_view name, std::span<const Value> args) {
  std::string key = ToLower(name);
  ChangeKind wanted;
  if (key == "isdeleted") {
    wanted = ChangeKind::kDeleted;
  } else if (key == "isinserted") {
    wanted = ChangeKind::kInserted;
  } else if (key == "isupdated") {
    wanted = ChangeKind::kUpdated;
  } else {
    ThrowUnknownMember(class_id(), name);
  }
  ExpectArguments(*this, name, args, 1);
  auto record = ObjectArgument<ChangeRecord>(*this, name, args, 0, "a change record");
  // True only when the record's kind equals the one the member asks about; an inserted record
  // gives false for isUpdated.
  return Value(record->kind() == wanted);
}

}  // namespace qor::erp
