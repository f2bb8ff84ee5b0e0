#include "testing/fake_components.h"

#include "common/error.h"
#include "common/text.h"
#include "erp/catalogue.h"
#include "erp/java_date.h"

namespace qor::erp {

// The record of calls, shared by the factory and every object it made.
class CallLog {
 public:
  // Numbers count per lowercased class id from 1, so objects created as "A.B" and then "a.b" get 1
  // and 2; they tell objects of one class apart in the recorded calls.
  int NextInstance(const std::string& class_id) { return ++instances_[ToLower(class_id)]; }
  // The class id is kept as given; the arguments are copied into the record, which keeps any
  // objects they hold alive until the factory's destructor clears the log.
  void Record(const std::string& class_id, int instance, std::string_view member,
              std::span<const Value> args) {
    calls_.push_back({class_id, instance, std::string(member), {args.begin(), args.end()}});
  }
  std::vector<RecordedCall> calls_;
  std::vector<AuditRequest> requests_;

 private:
  std::map<std::string, int> instances_;
};

namespace {

// FailAtNextElement(3), for example, makes the third nextElement throw "Injected failure at call 3
// of nextelement (...)".
[[noreturn]] void Inject(const std::string& what, int n, const std::string& class_id) {
  throw Error(
      kComponentError, kFakeFaultSource,
      "Injected failure at call " + std::to_string(n) + " of " + what + " (" + class_id + ")");
}

// An audit class that records its calls and otherwise behaves as the real one.
template <typename Base>
class Recorded : public Base {
 public:
  // The base is built first, so Base::class_id() is ready when the instance number is drawn, and
  // log_ is declared before instance_, so it is set before it is used.
  template <typename... A>
  explicit Recorded(std::shared_ptr<CallLog> log, A&&... a)
      : Base(std::forward<A>(a)...),
        log_(std::move(log)),
        instance_(log_->NextInstance(Base::class_id())) {}

  // The call is logged before the base runs it, so a call that throws still shows in the log.
  Value Call(std::string_view name, std::span<const Value> args) override {
    log_->Record(Base::class_id(), instance_, name, args);
    return Base::Call(name, args);
  }
  using Object::Call;

 private:
  std::shared_ptr<CallLog> log_;
  int instance_;
};

// The base of the fake's own classes: records every call, then dispatches.
class FakeObject : public Object {
 public:
  FakeObject(std::shared_ptr<CallLog> log, std::string class_id)
      : log_(std::move(log)),
        class_id_(std::move(class_id)),
        instance_(log_->NextInstance(class_id_)) {}

  const std::string& class_id() const override { return class_id_; }
  // Final so that no subclass can skip the record; subclasses implement Dispatch, which gets the
  // lowercased name as key and the name as written for messages.
  Value Call(std::string_view name, std::span<const Value> args) final {
    log_->Record(class_id_, instance_, name, args);
    return Dispatch(ToLower(name), name, args);
  }
  using Object::Call;

 protected:
  virtual Value Dispatch(const std::string& key, std::string_view name,
                         std::span<const Value> args) = 0;
  const std::shared_ptr<CallLog>& log() const { return log_; }

 private:
  std::shared_ptr<CallLog> log_;
  std::string class_id_;
  int instance_;
};

}  // namespace

// Counts per lowercased key from 1 and throws only when the count equals the scripted number
// exactly: failing at 2 lets calls 1 and 3 through.
void FakeClassScript::Count(const std::string& what, const std::string& class_id) {
  std::string key = ToLower(what);
  int n = ++counts_[key];
  auto it = fail_at_.find(key);
  if (it != fail_at_.end() && it->second == n) Inject(what, n, class_id);
}

FakeClassScript& FakeClassScript::OnList(const std::string& method, std::vector<FakeRow> rows) {
  // The rows are captured by copy, so every call of the method lists the same rows afresh;
  // scripting the same method again replaces the earlier entry.
  lists_[ToLower(method)] = [rows = std::move(rows)](std::span<const Value>) {
    return std::optional<std::vector<FakeRow>>(rows);
  };
  return *this;
}

// The function receives the call's arguments, so a result can depend on them; an empty optional
// makes the method return an empty Value instead of an enumeration.
FakeClassScript& FakeClassScript::OnListCall(const std::string& method, ListFunction result) {
  lists_[ToLower(method)] = std::move(result);
  return *this;
}

// An empty Value, unlike an unscripted list method of the catalogue, which returns an empty
// enumeration.
FakeClassScript& FakeClassScript::ListReturnsNothing(const std::string& method) {
  lists_[ToLower(method)] = [](std::span<const Value>) {
    return std::optional<std::vector<FakeRow>>();
  };
  return *this;
}

FakeClassScript& FakeClassScript::SetChanges(std::vector<FakeChange> changes) {
  // Every initialize gets the same changes, whatever its request.
  changes_ = [changes = std::move(changes)](const AuditRequest&) { return changes; };
  return *this;
}

FakeClassScript& FakeClassScript::OnChanges(ChangesFunction changes) {
  changes_ = std::move(changes);
  return *this;
}

FakeClassScript& FakeClassScript::FailAtNextElement(int n) {
  // This key and the "getter:" and "call:" keys below are the ones that the enumeration, the
  // element and the manager pass to Count.
  fail_at_["nextelement"] = n;
  return *this;
}

FakeClassScript& FakeClassScript::FailAtGetter(const std::string& getter, int n) {
  fail_at_["getter:" + ToLower(getter)] = n;
  return *this;
}

// With k = 2 the reader gives two changes, then reports more and throws on the third nextElement,
// reported as call 3.
FakeClassScript& FakeClassScript::FailReaderAfter(int k) {
  reader_fails_after_ = k;
  return *this;
}

FakeClassScript& FakeClassScript::FailAtCall(const std::string& member, int n) {
  fail_at_["call:" + ToLower(member)] = n;
  return *this;
}

FakeClassScript& FakeClassScript::ElementClass(const std::string& class_id) {
  element_class_ = class_id;
  return *this;
}

// An element of a list or a reader's current object.
class FakeElement : public FakeObject {
 public:
  FakeElement(std::shared_ptr<CallLog> log, std::shared_ptr<FakeClassScript> script, FakeRow row)
      : FakeObject(std::move(log), script->element_class_),
        script_(std::move(script)),
        row_(std::move(row)),
        table_(FindTableByObject(class_id())) {}

 protected:
  Value Dispatch(const std::string& key, std::string_view name,
                 std::span<const Value> args) override {
    // Every match reassigns found, so when a row holds a getter twice the last one wins.
    const Value* found = nullptr;
    for (const auto& [getter, value] : row_) {
      if (EqualsIgnoreCase(getter, name)) found = &value;
    }
    // A getter that the catalogue knows but the row lacks returns an empty Value; an unknown name
    // throws before the arguments are checked, and the failure count moves only after both checks
    // pass.
    bool known = found != nullptr || (table_ && table_->GetterField(name));
    if (!known) ThrowUnknownMember(class_id(), name);
    if (!args.empty()) ThrowWrongArguments(class_id(), name, "a getter takes no arguments");
    script_->Count("getter:" + key, class_id());
    return found ? *found : Value();
  }

 private:
  std::shared_ptr<FakeClassScript> script_;
  FakeRow row_;
  const TableDef* table_;  // the catalogue's table of the class, if any
};

class FakeEnumeration : public FakeObject {
 public:
  FakeEnumeration(std::shared_ptr<CallLog> log, std::shared_ptr<FakeClassScript> script,
                  std::vector<FakeRow> rows)
      : FakeObject(std::move(log), kEnumerationClassId),
        script_(std::move(script)),
        rows_(std::move(rows)) {}

 protected:
  Value Dispatch(const std::string& key, std::string_view name,
                 std::span<const Value> args) override {
    if (!args.empty()) ThrowWrongArguments(class_id(), name, "it takes no arguments");
    if (key == "hasmoreelements") return Value(next_ < rows_.size());
    if (key == "nextelement") {
      // The count moves before the end check, so a scripted failure fires even past the last row;
      // the manager's class id goes only into the message.
      script_->Count("nextelement", script_->class_id_);
      if (next_ >= rows_.size()) {
        throw Error(kComponentError, "ERP",
                    class_id() + ".nextElement: there are no more elements");
      }
      // Each element is a new object sharing the script; next_ advances only when an element is
      // returned.
      return Value(ObjectPtr(std::make_shared<FakeElement>(log(), script_, rows_[next_++])));
    }
    ThrowUnknownMember(class_id(), name);
  }

 private:
  std::shared_ptr<FakeClassScript> script_;
  std::vector<FakeRow> rows_;
  std::size_t next_ = 0;
};

class FakeManager : public FakeObject {
 public:
  FakeManager(std::shared_ptr<CallLog> log, std::shared_ptr<FakeClassScript> script)
      : FakeObject(std::move(log), script->class_id_),
        script_(std::move(script)),
        table_(FindTableByManager(class_id())) {}

  const std::shared_ptr<FakeClassScript>& script() const { return script_; }

 protected:
  Value Dispatch(const std::string& key, std::string_view name,
                 std::span<const Value> args) override {
    // Every call is counted, initialize and close included, so FailAtCall can fail those too.
    script_->Count("call:" + key, class_id());
    if (key == "initialize" || key == "close") return Value();
    // A list method of the catalogue takes its range arguments, scripted or not.
    const ListMethodDef* def = table_ ? table_->FindList(name) : nullptr;
    // The argument count is checked before the script is consulted, so a scripted list method
    // called with the wrong number of range arguments still throws.
    if (def) CheckRangeArguments(class_id(), name, def->bounds.size(), args.size());
    auto list = script_->lists_.find(key);
    if (list != script_->lists_.end()) {
      std::optional<std::vector<FakeRow>> rows = list->second(args);
      if (!rows) return Value();
      return Value(ObjectPtr(std::make_shared<FakeEnumeration>(log(), script_, std::move(*rows))));
    }
    // An unscripted list method of the catalogue lists nothing.
    if (def) {
      return Value(
          ObjectPtr(std::make_shared<FakeEnumeration>(log(), script_, std::vector<FakeRow>())));
    }
    // Any other member of the manager throws.
    ThrowUnknownMember(class_id(), name);
  }

 private:
  std::shared_ptr<FakeClassScript> script_;
  const TableDef* table_;  // the catalogue's table of the class, if any
};

class FakeAuditReader : public FakeObject {
 public:
  explicit FakeAuditReader(std::shared_ptr<CallLog> log)
      : FakeObject(std::move(log), kAuditReaderClassId) {}

 protected:
  Value Dispatch(const std::string& key, std::string_view name,
                 std::span<const Value> args) override {
    // No script is held until initialize; its manager argument decides whose changes and failure
    // settings the reader uses, and the business-object argument is neither checked nor used.
    if (key == "initialize") {
      if (args.size() != 3) {
        ThrowWrongArguments(class_id(), name, "it takes manager, business object and criteria");
      }
      auto manager = ObjectArgument<FakeManager>(*this, name, args, 0, "a fake manager");
      auto criteria = ObjectArgument<AuditCriteria>(*this, name, args, 2, "an audit.auditCriteria");
      AuditRequest request;
      if (criteria->period()) {
        request.from = criteria->period()->from();
        request.to = criteria->period()->to();
      }
      for (const auto& p : criteria->parameters()) {
        request.parameters.push_back({p->field_name(), p->from(), p->to()});
      }
      request.output_fields = criteria->output_fields();
      // Each initialize appends to the shared log, so audit_requests() lists them in order.
      log()->requests_.push_back(request);
      script_ = manager->script();
      // A second initialize starts again at the first change of a freshly computed list; without a
      // changes function the list is empty.
      changes_ = script_->changes_ ? script_->changes_(request) : std::vector<FakeChange>();
      next_ = 0;
      return Value();
    }
    // Answered before the initialized check, so it works on a reader that was never initialized.
    if (key == "getcurrentobject") {
      if (args.size() != 1) ThrowWrongArguments(class_id(), name, "it takes a tuple");
      return Value(ObjectArgument<AuditTuple>(*this, name, args, 0, "a tuple")->current());
    }
    if (!script_)
      throw Error(kComponentError, "ERP", class_id() + ": the reader is not initialized");
    std::optional<int> fails_after = script_->reader_fails_after_;
    if (key == "hasmoreelements") {
      // With a failure after 1 and three changes, this stays true at next_ 1, so a reader loop
      // reaches the failure.
      return Value(next_ < changes_.size() ||
                   (fails_after && static_cast<std::size_t>(*fails_after) == next_));
    }
    if (key == "nextelement") {
      // Checked before the end and without advancing next_, so every nextElement from here on
      // fails, even when changes remain.
      if (fails_after && static_cast<std::size_t>(*fails_after) == next_) {
        Inject("the audit reader's nextElement", *fails_after + 1, script_->class_id_);
      }
      if (next_ >= changes_.size()) {
        throw Error(kComponentError, "ERP",
                    class_id() + ".nextElement: there are no more elements");
      }
      const FakeChange& change = changes_[next_++];
      auto current = std::make_shared<FakeElement>(log(), script_, change.current);
      // The change record is wrapped to record, so calls on it are logged; its current object is a
      // FakeElement over the change's row.
      return Value(
          ObjectPtr(std::make_shared<Recorded<ChangeRecord>>(log(), change.kind, 0, current)));
    }
    ThrowUnknownMember(class_id(), name);
  }

 private:
  std::shared_ptr<FakeClassScript> script_;
  std::vector<FakeChange> changes_;
  std::size_t next_ = 0;
};

// One log per factory, shared by everything it creates.
FakeComponentFactory::FakeComponentFactory() : log_(std::make_shared<CallLog>()) {}
FakeComponentFactory::~FakeComponentFactory() {
  // The calls' arguments hold objects that hold the log: without this the log and the objects
  // keep each other alive.
  log_->calls_.clear();
  log_->requests_.clear();
}

// With a catalogue table the manager and element classes come from it; otherwise the id as given
// and id + ".Element".
std::shared_ptr<FakeClassScript> FakeComponentFactory::NewScript(const std::string& class_id,
                                                                 const TableDef* table) {
  auto script = std::make_shared<FakeClassScript>();
  script->class_id_ = table ? table->manager_class : class_id;
  script->element_class_ = table ? table->object_class : script->class_id_ + ".Element";
  return script;
}

FakeClassScript& FakeComponentFactory::Script(const std::string& class_id) {
  // The key is trimmed and lowercased, so " A.B " and "a.b" share one script, made on first use.
  std::shared_ptr<FakeClassScript>& script = scripts_[ToLower(Trim(class_id))];
  if (!script) script = NewScript(Trim(class_id), FindTableByManager(class_id));
  return *script;
}

ObjectPtr FakeComponentFactory::Create(std::string_view raw) {
  std::string id = Trim(raw);
  std::string key = ToLower(id);
  auto scripted = scripts_.find(key);
  // A catalogue manager class with no script gets a default one, stored so that later creations
  // share its counts.
  if (scripted == scripts_.end()) {
    if (const TableDef* table = FindTableByManager(id)) {
      scripted = scripts_.emplace(key, NewScript(id, table)).first;
    }
  }
  // Each creation is a new manager, but managers of one class share the script, and with it its
  // counts and failures.
  if (scripted != scripts_.end()) return std::make_shared<FakeManager>(log_, scripted->second);
  // A standalone element with an empty row and a script of its own: its catalogue getters return
  // empty Values and no failure is scripted for it.
  if (const TableDef* table = FindTableByObject(id)) {
    auto script = std::make_shared<FakeClassScript>();
    script->class_id_ = script->element_class_ = table->object_class;
    return std::make_shared<FakeElement>(log_, script, FakeRow());
  }
  if (EqualsIgnoreCase(id, AuditCriteria::kClassId))
    return std::make_shared<Recorded<AuditCriteria>>(log_);
  if (EqualsIgnoreCase(id, AuditPeriod::kClassId))
    return std::make_shared<Recorded<AuditPeriod>>(log_);
  if (EqualsIgnoreCase(id, AuditParameter::kClassId)) {
    return std::make_shared<Recorded<AuditParameter>>(log_);
  }
  if (EqualsIgnoreCase(id, RecordStatus::kClassId))
    return std::make_shared<Recorded<RecordStatus>>(log_);
  if (EqualsIgnoreCase(id, kAuditReaderClassId)) return std::make_shared<FakeAuditReader>(log_);
  // The date is returned as is, not wrapped, so its calls are not logged; it holds the current
  // time.
  if (EqualsIgnoreCase(id, JavaDate::kClassId)) return JavaDate::Now();
  // The message quotes the identifier untrimmed, as the caller passed it.
  throw Error(kCannotCreateObject, "ERP",
              "No component has the class identifier '" + std::string(raw) + "'");
}

const std::vector<RecordedCall>& FakeComponentFactory::calls() const { return log_->calls_; }

std::vector<std::vector<Value>> FakeComponentFactory::CallsTo(const std::string& class_id,
                                                              const std::string& member) const {
  std::vector<std::vector<Value>> out;
  // Arguments of matching calls are returned in call order.
  for (const RecordedCall& c : log_->calls_) {
    if (EqualsIgnoreCase(c.class_id, class_id) && EqualsIgnoreCase(c.member, member)) {
      out.push_back(c.args);
    }
  }
  return out;
}

const std::vector<AuditRequest>& FakeComponentFactory::audit_requests() const {
  return log_->requests_;
}

Value FakeDate(const DateTime& local) { return Value(ObjectPtr(JavaDate::FromLocal(local))); }

}  // namespace qor::erp
