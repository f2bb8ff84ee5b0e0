/*
 * Turns the ERP catalogue into scriptable components over the store, made by StoreComponentFactory
 * from a class identifier. A manager opens a StoreSession on initialize and, for each list method,
 * builds one SELECT whose range values go in as parameters. The StoreEnumeration it returns shares
 * that session and streams the rows, so closing the manager does not cut off an enumeration still
 * being read. The audit reader also shares its manager's session: it streams the trail rows of one
 * table and period, and filters them by key ranges after parsing each captured record. Both
 * enumeration kinds share the Enumeration base, which reads one item ahead for hasMoreElements.
 */
#include "erp/store/store_components.h"

#include "common/error.h"
#include "common/text.h"
#include "directory/directory.h"
#include "erp/audit.h"
#include "erp/field_range.h"
#include "erp/java_date.h"
#include "erp/record_object.h"
#include "erp/store/audit_record.h"
#include "localdb/row_stream.h"

namespace qor::erp {
namespace {

// Used by members that take no arguments; the error names the member as it was called, in its own
// case.
void ExpectNoArguments(const Object& o, std::string_view member, std::span<const Value> args) {
  if (!args.empty()) ThrowWrongArguments(o.class_id(), member, "it takes no arguments");
}

// A query on the session whose result is read row by row.
std::unique_ptr<localdb::RowStream> OpenStreamingQuery(StoreSession& session,
                                                       const std::string& sql,
                                                       const std::vector<Variant>& parameters) {
  // Both store queries of this file, the list query and the audit query, go through here, so the
  // session's reader decides how rows are streamed.
  return session.reader().Open(sql, parameters);
}

// Ahead-reading over a source of items: `hasMoreElements` fetches the next item once and
// keeps it until `nextElement` takes it.
class Enumeration : public Object {
 public:
  // Member names match without regard to case: the name is lowered once for the comparisons, while
  // errors carry it as it was called.
  Value Call(std::string_view name, std::span<const Value> args) override {
    std::string key = ToLower(name);
    if (key == "hasmoreelements") {
      ExpectNoArguments(*this, name, args);
      return Value(HasMore());
    }
    if (key == "nextelement") {
      ExpectNoArguments(*this, name, args);
      if (!HasMore()) {
        throw Error(kComponentError, "ERP",
                    class_id() + ".nextElement: there are no more elements");
      }
      // Moving the item out leaves ahead_ empty, so the next hasMoreElements fetches a new one;
      // done_ stays false until Fetch reports the end.
      return Value(std::move(ahead_));
    }
    return CallOther(name, key, args);
  }
  using Object::Call;

 protected:
  // The next item, or nullptr at the end.
  virtual ObjectPtr Fetch() = 0;
  // Members other than the two enumeration methods; the default has none, so a call such as
  // 'reset' fails as an unknown member.
  virtual Value CallOther(std::string_view name, const std::string&, std::span<const Value>) {
    ThrowUnknownMember(class_id(), name);
  }
  // Forgets any item held ahead and the end mark, so a reader that is initialized again starts
  // reading afresh.
  void Reset() {
    ahead_.reset();
    done_ = false;
  }
  // The item that hasMoreElements fetched and nextElement has not taken, handed over.
  ObjectPtr TakeAhead() { return std::move(ahead_); }
  // There are no more items.
  void MarkDone() { done_ = true; }

 private:
  // Fetch runs at most once per item. While an item is held ahead, or once Fetch has returned
  // nullptr, further calls only report. So hasMoreElements can be asked any number of times
  // without moving on, and Fetch is not called again after the end.
  bool HasMore() {
    if (!ahead_ && !done_) {
      ahead_ = Fetch();
      done_ = ahead_ == nullptr;
    }
    return ahead_ != nullptr;
  }

  ObjectPtr ahead_;
  bool done_ = false;
};

// Streams the rows of one list query. It owns the row stream and holds a share of the session, so
// the connection lives as long as the enumeration needs it. Elements come either as new
// RecordObjects through nextElement or through NextInPlace, which reuses one object.
class StoreEnumeration : public Enumeration, public ElementCursor {
 public:
  StoreEnumeration(std::shared_ptr<StoreSession> session, const TableDef& table,
                   std::unique_ptr<localdb::RowStream> statement)
      : session_(std::move(session)), table_(table), statement_(std::move(statement)) {}

  const std::string& class_id() const override {
    static const std::string id = kEnumerationClassId;
    return id;
  }

 protected:
  ObjectPtr Fetch() override {
    // Once the stream is released, later calls give the end without touching it.
    if (!statement_) return nullptr;
    if (!statement_->Fetch()) {
      // Let go of the cursor (and with the last holder, the connection) at once.
      statement_.reset();
      session_.reset();
      return nullptr;
    }
    // The query selects the table's fields in catalogue order.
    return std::make_shared<RecordObject>(table_, statement_->CurrentRow());
  }

 public:
  // First hands out an element that hasMoreElements already fetched, keeping it in taken_ so the
  // returned pointer stays valid. Otherwise it reads the next row into the one reused element. The
  // pointer is good until the next call, which may overwrite that element's values. At the end,
  // MarkDone makes hasMoreElements report false without calling Fetch.
  Object* NextInPlace() override {
    if (ObjectPtr ahead = TakeAhead()) {
      taken_ = std::move(ahead);
      return taken_.get();
    }
    // Drops the element handed out by the previous call, if any.
    taken_.reset();
    if (!statement_ || !statement_->Fetch()) {
      statement_.reset();
      session_.reset();
      MarkDone();
      return nullptr;
    }
    // Made on first use with no values; ReadRow fills its values again for each row.
    if (!in_place_) {
      in_place_ = std::make_shared<RecordObject>(table_, std::vector<Variant>());
    }
    statement_->ReadRow(in_place_->mutable_values());
    return in_place_.get();
  }

 private:
  std::shared_ptr<StoreSession> session_;
  const TableDef& table_;
  std::unique_ptr<localdb::RowStream> statement_;
  // The element that NextInPlace fills again for every row.
  std::shared_ptr<RecordObject> in_place_;
  // An element fetched ahead by hasMoreElements, held while NextInPlace hands it out.
  ObjectPtr taken_;
};

// Manager of one catalogue table. It holds no connection until initialize; the session it opens
// goes to every enumeration it makes, and Close drops only the manager's own share.
class StoreManager : public Object {
 public:
  StoreManager(const TableDef& table, std::shared_ptr<const StoreSettings> settings)
      : table_(table), settings_(std::move(settings)) {}

  const std::string& class_id() const override { return table_.manager_class; }
  const TableDef& table() const { return table_; }

  // REQUIRES: initialize succeeded. Throws Error naming the member otherwise.
  const std::shared_ptr<StoreSession>& session(std::string_view member) const {
    if (!session_) {
      throw Error(kComponentError, "ERP",
                  class_id() + "." + std::string(member) +
                      ": the manager is not initialized with a bus component");
    }
    return session_;
  }

  Value Call(std::string_view name, std::span<const Value> args) override {
    std::string key = ToLower(name);
    if (key == "initialize") {
      // The bus component name is trimmed before the lookup.
      if (args.size() != 1) ThrowWrongArguments(class_id(), name, "it takes the bus component");
      Initialize(Trim(args[0].variant().ToText()));
      return Value();
    }
    if (key == "close") {
      ExpectNoArguments(*this, name, args);
      // Enumerations already made keep their share of the session and can still be read.
      session_.reset();
      return Value();
    }
    // Only list methods of this table's catalogue entry; a list method of another table is an
    // unknown member here.
    if (const ListMethodDef* list = table_.FindList(name)) return List(*list, name, args);
    ThrowUnknownMember(class_id(), name);
  }
  using Object::Call;

 private:
  // The settings' resolve, when set, replaces the directory lookup entirely. A failed lookup or
  // connect throws before session_ is assigned, so the previous session stays as it was.
  void Initialize(const std::string& bus) {
    std::string connection_string;
    if (settings_->resolve) {
      connection_string = settings_->resolve(bus);
    } else {
      connection_string = directory::LookupErpConnection(bus, settings_->directory);
    }
    session_ = StoreSession::Open(connection_string);
  }

  Value List(const ListMethodDef& list, std::string_view name, std::span<const Value> args) {
    // Checked before the arguments, so an uninitialized manager reports that first.
    const std::shared_ptr<StoreSession>& session = this->session(name);
    // Two arguments per bounded field: with two bounds they are (low1, high1, low2, high2), and
    // the query reads ... WHERE cond1 AND cond2 ORDER BY the key fields. SqlCondition appends the
    // values it needs to parameters, so no argument value is written into the SQL text.
    CheckRangeArguments(class_id(), name, list.bounds.size(), args.size());
    std::string where;
    std::vector<Variant> parameters;
    for (std::size_t i = 0; i < list.bounds.size(); ++i) {
      // The catalogue's bound names are taken to be fields of the table; the index is used without
      // a check.
      std::size_t field = *table_.FieldIndex(list.bounds[i]);
      FieldRange range(table_, field, args[2 * i], args[2 * i + 1],
                       class_id() + "." + std::string(name));
      // A range whose lower bound lies above its upper bound ends the call with Null before any
      // query runs. A range that merely matches no row still gives an empty enumeration.
      if (range.IsEmpty()) return Value();  // nothing can be listed
      where += (where.empty() ? " WHERE " : " AND ") +
               range.SqlCondition(localdb::QuoteName(table_.fields[field].code),
                                  !table_.IsKey(field), parameters);
    }
    // Columns come in catalogue order, which StoreEnumeration relies on when it builds elements
    // from a row.
    auto statement = OpenStreamingQuery(*session,
                                        "SELECT " + ColumnList(table_) + " FROM " + table_.table +
                                            where + " ORDER BY " + KeyList(table_),
                                        parameters);
    return Value(
        ObjectPtr(std::make_shared<StoreEnumeration>(session, table_, std::move(statement))));
  }

  const TableDef& table_;
  std::shared_ptr<const StoreSettings> settings_;
  std::shared_ptr<StoreSession> session_;
};

// Reader of the audit trail of one manager's table. initialize checks everything first, then
// replaces its state and opens a query ordered by seq. Fetch parses each captured record and skips
// changes outside the key ranges; this test runs here rather than in SQL, because the record is
// stored as JSON.
class StoreAuditReader : public Enumeration {
 public:
  const std::string& class_id() const override {
    static const std::string id = kAuditReaderClassId;
    return id;
  }

 protected:
  Value CallOther(std::string_view name, const std::string& key,
                  std::span<const Value> args) override {
    if (key == "initialize") {
      if (args.size() != 3) {
        ThrowWrongArguments(class_id(), name, "it takes manager, business object and criteria");
      }
      auto manager = ObjectArgument<StoreManager>(*this, name, args, 0, "a manager of the store");
      const ObjectPtr& object = args[1].object();
      // The business object only has to be of the manager's object class; its values are not used.
      if (!object || !EqualsIgnoreCase(object->class_id(), manager->table().object_class)) {
        ThrowWrongArguments(
            class_id(), name,
            "expected a business object of class '" + manager->table().object_class + "'");
      }
      auto criteria = ObjectArgument<AuditCriteria>(*this, name, args, 2, "an audit.auditCriteria");
      Initialize(*manager, *criteria, name);
      return Value();
    }
    if (key == "getcurrentobject") {
      if (args.size() != 1) ThrowWrongArguments(class_id(), name, "it takes a tuple");
      return Value(ObjectArgument<AuditTuple>(*this, name, args, 0, "a tuple")->current());
    }
    ThrowUnknownMember(class_id(), name);
  }

  ObjectPtr Fetch() override {
    // With no stream, this is an error before initialize; after it, the trail has been read out or
    // a range was empty, so it is the end.
    if (!statement_) {
      if (!initialized_) {
        throw Error(kComponentError, "ERP", class_id() + ": the reader is not initialized");
      }
      return nullptr;
    }
    // Rows come as act, tm, rec, the column order of the SELECT in Initialize.
    while (statement_->Fetch()) {
      std::vector<Variant> change = statement_->CurrentRow();
      std::string act = change.at(0).ToText();
      std::int64_t instant = change.at(1).ToInteger();
      std::vector<Variant> values;
      std::string other;
      const std::string* text = change.at(2).AsText();
      // When the record does not come as text, its text form is kept in `other`, so the pointer
      // stays valid for the parse.
      if (text == nullptr) text = &(other = change.at(2).ToText());
      // values is filled by the table's field index, which values[r.field()] below relies on.
      ReadAuditRecord(*table_, *text, values);
      bool within = true;
      // Every range must hold the captured record's field; a change that fails any of them is
      // skipped and the next row is read.
      for (const FieldRange& r : ranges_) within = within && r.Contains(values[r.field()]);
      if (!within) continue;
      ChangeKind kind = act == "D"   ? ChangeKind::kDeleted
                        : act == "I" ? ChangeKind::kInserted
                                     : ChangeKind::kUpdated;
      // Only the fields marked in visible_ can be read; every other getter gives Null.
      auto current = std::make_shared<RecordObject>(*table_, std::move(values), visible_);
      return std::make_shared<ChangeRecord>(kind, instant, std::move(current));
    }
    // End of the trail: the stream and the reader's share of the session are let go at once.
    statement_.reset();
    session_.reset();
    return nullptr;
  }

 private:
  // All checks run before any state changes, so a failed initialize leaves an earlier
  // initialization as it was.
  void Initialize(const StoreManager& manager, const AuditCriteria& criteria,
                  std::string_view name) {
    std::string what = class_id() + "." + std::string(name);
    const TableDef& table = manager.table();
    std::shared_ptr<StoreSession> session = manager.session(name);
    if (!criteria.period())
      throw Error(kComponentError, "ERP", what + ": the criteria have no period");
    std::vector<FieldRange> ranges;
    for (const auto& p : criteria.parameters()) {
      std::optional<std::size_t> field = table.FieldIndex(p->field_name());
      if (!field) {
        throw Error(kWrongArguments, "ERP",
                    what + ": table " + table.table + " has no field '" + p->field_name() + "'");
      }
      ranges.emplace_back(table, *field, p->from(), p->to(), what);
    }
    // Key fields are always visible, and the criteria's output fields are added to them: one key
    // field and one output field make two getters readable.
    std::vector<bool> visible(table.fields.size(), false);
    for (std::size_t k : table.key_indexes()) visible[k] = true;
    for (const std::string& code : criteria.output_fields()) {
      std::optional<std::size_t> field = table.FieldIndex(code);
      if (!field) {
        throw Error(kWrongArguments, "ERP",
                    what + ": table " + table.table + " has no output field '" + code + "'");
      }
      visible[*field] = true;
    }

    // Any earlier stream and any item held ahead are dropped before the new state is set.
    statement_.reset();
    Reset();
    table_ = &table;
    ranges_ = std::move(ranges);
    visible_ = std::move(visible);
    session_ = session;
    // Set before the empty-range check, so that Fetch then reports the end instead of the
    // not-initialized error.
    initialized_ = true;
    for (const FieldRange& r : ranges_) {
      if (r.IsEmpty()) return;  // no change can lie within
    }
    // Both period ends are optional and inclusive, compared in whole seconds on tm: from 100 to
    // 159 takes the changes of seconds 100 through 159.
    std::vector<Variant> parameters = {Variant(table.table)};
    std::string sql = std::string("SELECT act, tm, rec FROM ") + kAuditTable + " WHERE tbl = ?";
    if (auto from = criteria.period()->from()) {
      sql += " AND tm >= ?";
      parameters.emplace_back(static_cast<long long>(*from));
    }
    if (auto to = criteria.period()->to()) {
      sql += " AND tm <= ?";
      parameters.emplace_back(static_cast<long long>(*to));
    }
    // seq gives the order in which the changes happened.
    statement_ = OpenStreamingQuery(*session_, sql + " ORDER BY seq", parameters);
  }

  const TableDef* table_ = nullptr;
  std::vector<FieldRange> ranges_;
  std::vector<bool> visible_;
  std::shared_ptr<StoreSession> session_;
  std::unique_ptr<localdb::RowStream> statement_;
  bool initialized_ = false;
};

}  // namespace

// The settings are shared, read-only, by every manager this factory makes.
StoreComponentFactory::StoreComponentFactory(StoreSettings settings)
    : settings_(std::make_shared<const StoreSettings>(std::move(settings))) {}

// The identifier is trimmed and matched without regard to case: manager classes first, then
// business objects, then the audit classes and the Java date. The error quotes the identifier as
// given, untrimmed.
ObjectPtr StoreComponentFactory::Create(std::string_view class_id) {
  std::string id = Trim(class_id);
  if (const TableDef* t = FindTableByManager(id))
    return std::make_shared<StoreManager>(*t, settings_);
  if (const TableDef* t = FindTableByObject(id)) {
    // A business object made this way holds no values, so its getters give Null.
    return std::make_shared<RecordObject>(*t, std::vector<Variant>());
  }
  if (EqualsIgnoreCase(id, AuditCriteria::kClassId)) return std::make_shared<AuditCriteria>();
  if (EqualsIgnoreCase(id, AuditPeriod::kClassId)) return std::make_shared<AuditPeriod>();
  if (EqualsIgnoreCase(id, AuditParameter::kClassId)) return std::make_shared<AuditParameter>();
  if (EqualsIgnoreCase(id, kAuditReaderClassId)) return std::make_shared<StoreAuditReader>();
  if (EqualsIgnoreCase(id, RecordStatus::kClassId)) return std::make_shared<RecordStatus>();
  // The Java date class gives the current instant.
  if (EqualsIgnoreCase(id, JavaDate::kClassId)) return JavaDate::Now();
  throw Error(kCannotCreateObject, "ERP",
              "No component has the class identifier '" + std::string(class_id) + "'");
}

}  // namespace qor::erp
