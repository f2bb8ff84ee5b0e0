/*
 * Drives the audit reader through business components on every store backend. Rows are inserted,
 * changed and deleted, and the store's audit table holds each change. The tests read the changes
 * back through a manager, a criteria object with a period, key parameters and output fields, and
 * the reader's hasMoreElements, nextElement and getCurrentObject loop. Before anything is read, a
 * reader is initialized with an initialized manager, a business object of that manager's table and
 * the criteria. Each change is rendered as its status letters and getter values, so that whole
 * reads compare as lists of strings.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "common/error.h"
#include "erp/audit.h"
#include "erp/java_date.h"
#include "testing/store_test_util.h"

namespace qor::erp {
namespace {

using qor::testing::Backend;

// Concatenates the letters of every status query that answers true, in the fixed order I, U, D;
// each expected line in these tests carries exactly one letter.
std::string StatusText(RecordStatus& status, const ObjectPtr& record) {
  std::string out;
  if (status.Call("isInserted", {Value(record)}).variant().ToBoolean()) out += "I";
  if (status.Call("isUpdated", {Value(record)}).variant().ToBoolean()) out += "U";
  if (status.Call("isDeleted", {Value(record)}).variant().ToBoolean()) out += "D";
  return out;
}

class AuditReaderTest : public ::testing::TestWithParam<Backend> {
 protected:
  // Each parameterized instance opens its own store for its backend, and the factory builds
  // components against that store's settings.
  AuditReaderTest() : store_(GetParam()), factory_(store_.settings()) {}

  // Creates the table's manager class and initializes it with a fixed argument; a reader refuses a
  // manager that skipped this step, as BadInitializationIsNamed checks.
  ObjectPtr Manager(const char* table) {
    ObjectPtr manager = factory_.Create(FindTable(table)->manager_class);
    manager->Call("initialize", {Value("cn=erp1, o=acme")});
    return manager;
  }

  struct Parameter {
    const char* field;
    Value from;
    Value to;
  };
  // Criteria for the period [from, to] (instants in milliseconds), the parameters and the
  // output fields.
  ObjectPtr Criteria(std::int64_t from_ms, std::int64_t to_ms, std::vector<Parameter> parameters,
                     std::vector<const char*> outputs) {
    // The period's ends are Java dates built from milliseconds; PeriodsHoldBothEnds shows that the
    // reader compares them in whole seconds.
    ObjectPtr period = factory_.Create("audit.period");
    period->Call("setFrom", {Value(ObjectPtr(std::make_shared<JavaDate>(from_ms)))});
    period->Call("setTo", {Value(ObjectPtr(std::make_shared<JavaDate>(to_ms)))});
    ObjectPtr criteria = factory_.Create("audit.auditCriteria");
    criteria->Call("setPeriod", {Value(period)});
    // Each parameter is a fresh object with a field name and text bounds; the criteria keep the
    // object itself, as CriteriaKeepTheirParameterObjects shows.
    for (const Parameter& p : parameters) {
      ObjectPtr parameter = factory_.Create("audit.Parameter");
      parameter->Call("setFieldName", {p.field});
      parameter->Call("setFrom", {p.from});
      parameter->Call("setTo", {p.to});
      criteria->Call("addParameter", {Value(parameter)});
    }
    // Output fields name store columns such as desc, not getters; a getter whose field is neither
    // a key nor an output reads Null.
    for (const char* o : outputs) criteria->Call("addOutputField", {o});
    return criteria;
  }

  // Reads every change: "status:getter1=value,getter2=value" per change.
  std::vector<std::string> Read(const char* table, const ObjectPtr& criteria,
                                const std::vector<const char*>& getters,
                                const std::function<void(Object&)>& per_change = nullptr) {
    // A fresh manager and a fresh business object of the table's own class are made for each read,
    // so no state carries over between the cases of one test.
    ObjectPtr manager = Manager(table);
    ObjectPtr reader = factory_.Create("audit.AuditReader");
    reader->Call(
        "initialize",
        {Value(manager), Value(factory_.Create(FindTable(table)->object_class)), Value(criteria)});
    return ReadAll(*reader, getters, per_change);
  }

  std::vector<std::string> ReadAll(Object& reader, const std::vector<const char*>& getters,
                                   const std::function<void(Object&)>& per_change = nullptr) {
    RecordStatus status;
    std::vector<std::string> out;
    // Each element is a change record; its tuple is passed back to getCurrentObject, which gives
    // the business object filled from that change.
    while (reader.Call("hasMoreElements").variant().ToBoolean()) {
      ObjectPtr record = reader.Call("nextElement").object();
      ObjectPtr current = reader.Call("getCurrentObject", {record->Call("getTuple")}).object();
      std::string line = StatusText(status, record) + ":";
      for (const char* g : getters) {
        Value v = current->Call(g);
        // Checks run in order: Null first, then Java dates from date-time getters shown as local
        // ISO time, then date values (date getters give the date-time at midnight), then
        // everything else as text.
        std::string text = v.IsNull()     ? "Null"
                           : v.IsObject() ? dynamic_cast<JavaDate&>(*v.object()).ToLocal().ToIso()
                           : v.variant().AsDateTime() ? v.variant().AsDateTime()->ToIso()
                                                      : v.variant().ToText();
        // The first getter follows the colon directly and later ones are joined by commas, giving
        // lines such as I:getCalendar=C1,getStartTime=800.
        line += std::string(line.back() == ':' ? "" : ",") + g + "=" + text;
      }
      out.push_back(line);
      // The hook sees the current object after its line is built, while the reader still stands on
      // that change.
      if (per_change) per_change(*current);
    }
    return out;
  }

  TestStore store_;
  StoreComponentFactory factory_;
};

// The period holds both its ends, to the second; fractions of a second do not count.
TEST_P(AuditReaderTest, PeriodsHoldBothEnds) {
  // Five changes at t-1, t, t+5, t+10 and t+11 seconds are written straight into the audit table
  // rather than through a change of the table itself.
  const std::int64_t t = 1700000000;
  auto c = store_.Connect();
  for (int offset : {-1, 0, 5, 10, 11}) {
    c->Execute(std::string("INSERT INTO ") + kAuditTable +
                   " (tbl, tm, act, keyv, rec) VALUES ('tsmdm030', ?, 'U', ?, ?)",
               {Variant(static_cast<long long>(t + offset)), Variant("{\"cstp\":\"A\"}"),
                Variant("{\"cstp\":\"A\",\"desc\":\"at " + std::to_string(offset) +
                        "\",\"proc\":\"P\",\"ract\":null}")});
  }
  // A change of another table in the period is not read.
  c->Execute(std::string("INSERT INTO ") + kAuditTable +
             " (tbl, tm, act, keyv, rec) VALUES ('tsmdm130', " + std::to_string(t) +
             ", 'I', '{}', '{\"skll\":\"S\"}')");
  struct Case {
    std::int64_t from_ms;
    std::int64_t to_ms;
    std::vector<std::string> expected;
  };
  // Worked cases: the period t to t+10 s reads 0, 5 and 10 but not -1 or 11. Adding 999 ms to both
  // ends reads the same three, because the milliseconds are dropped before comparing. A period
  // from t+10 to t+10 reads that change alone. A period whose start lies after its end reads
  // nothing.
  const Case cases[] = {
      {t * 1000,
       (t + 10) * 1000,
       {"U:getServiceTypeDescription=at 0", "U:getServiceTypeDescription=at 5",
        "U:getServiceTypeDescription=at 10"}},
      {t * 1000 + 999,
       (t + 10) * 1000 + 999,
       {"U:getServiceTypeDescription=at 0", "U:getServiceTypeDescription=at 5",
        "U:getServiceTypeDescription=at 10"}},
      {(t + 1) * 1000, (t + 9) * 1000, {"U:getServiceTypeDescription=at 5"}},
      {(t + 10) * 1000, (t + 10) * 1000, {"U:getServiceTypeDescription=at 10"}},
      {(t + 11) * 1000, (t + 100) * 1000, {"U:getServiceTypeDescription=at 11"}},
      {(t + 12) * 1000, (t + 11) * 1000, {}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(
        Read("tsmdm030", Criteria(k.from_ms, k.to_ms, {}, {"desc"}), {"getServiceTypeDescription"}),
        k.expected)
        << "period " << k.from_ms << " to " << k.to_ms;
  }
}

// Changes of any program are recorded by the store; the current object holds the record as
// captured at the change, its keys and the output fields only.
TEST_P(AuditReaderTest, TriggersRecordEveryChange) {
  auto c = store_.Connect();
  std::int64_t before = std::time(nullptr);
  Insert(*c, "tsmdm030",
         {{{"cstp", "A"}, {"desc", "first"}, {"proc", "P1"}, {"ract", "W"}},
          {{"cstp", "B"}, {"desc", "second"}, {"proc", "P2"}}});
  // The cleared proc shows as nothing between the commas of the expected update line for A.
  c->Execute("UPDATE tsmdm030 SET \"desc\" = 'changed', proc = NULL WHERE cstp = 'A'");
  // Changing the key of B is read as a delete of B followed by an insert of C with the same
  // values, not as an update.
  c->Execute("UPDATE tsmdm030 SET cstp = 'C' WHERE cstp = 'B'");
  c->Execute("DELETE FROM tsmdm030 WHERE cstp = 'A'");
  std::int64_t after = std::time(nullptr) + 1;  // time() may lag the clock the store stamps with

  std::vector<std::int64_t> instants;
  ObjectPtr criteria = Criteria(before * 1000, after * 1000, {}, {"desc", "proc"});
  ObjectPtr manager = Manager("tsmdm030");
  ObjectPtr reader = factory_.Create("audit.AuditReader");
  reader->Call("initialize", {Value(manager), Value(factory_.Create("ServiceTypes.ServiceTypes")),
                              Value(criteria)});
  std::vector<std::string> got;
  RecordStatus status;
  while (reader->Call("hasMoreElements").variant().ToBoolean()) {
    ObjectPtr record = reader->Call("nextElement").object();
    // The instant of each change is in seconds and is checked below to lie between before and
    // after.
    instants.push_back(dynamic_cast<ChangeRecord&>(*record).instant());
    ObjectPtr current = reader->Call("getCurrentObject", {record->Call("getTuple")}).object();
    got.push_back(StatusText(status, record) + ":" +
                  current->Call("getServiceType").variant().ToText() + "," +
                  current->Call("getServiceTypeDescription").variant().ToText() + "," +
                  current->Call("getServiceProcedure").variant().ToText() + "," +
                  (current->Call("getavailabilityType").IsNull() ? "Null" : "not Null"));
  }
  // ract is no output field: its getter gives Null although the record holds "W".
  const std::vector<std::string> expected = {
      "I:A,first,P1,Null",  "I:B,second,P2,Null", "U:A,changed,,Null",
      "D:B,second,P2,Null", "I:C,second,P2,Null", "D:A,changed,,Null",
  };
  EXPECT_EQ(got, expected);
  for (std::int64_t instant : instants) {
    EXPECT_GE(instant, before);
    EXPECT_LE(instant, after);
  }
}

// Keys and output fields of every type come back from the trail as the store's columns give
// them; a deleted record keeps its key getters.
TEST_P(AuditReaderTest, DeletedRecordsKeepTheirKeys) {
  auto c = store_.Connect();
  std::int64_t before = std::time(nullptr);
  // One day is used for both date fields and, shifted by 3723 seconds (1 h 2 min 3 s), for the
  // order date, which therefore reads 01:02:03.
  const DateTime day = DateTime::FromCivil(2024, 3, 5);
  Insert(*c, "tcccp030",
         {{{"ccal", "C1"},
           {"ract", "W"},
           {"stdt", day},
           {"sttm", 800},
           {"endt", day},
           {"entm", 1200},
           {"cutm", 240.5}}});
  // tstm holds the ERP's empty date, 1900-01-01, which comes back as that date rather than as
  // Null.
  Insert(*c, "tssoc200",
         {{{"orno", "SO1"},
           {"ofbp", "BP1"},
           {"stna", "Name"},
           {"ordt", day.AddSeconds(3723)},
           {"tstm", DateTime::FromCivil(1900, 1, 1)},
           {"blyn", 1},
           {"ordu", 2.25}}});
  // Deleting after inserting gives each record an insert change and a delete change, and the
  // delete reads back with the same values as the insert.
  c->Execute("DELETE FROM tcccp030");
  c->Execute("DELETE FROM tssoc200");
  std::int64_t after = std::time(nullptr) + 1;

  // ccap is asked for as an output but was never inserted, so its getter gives Null, while the
  // other outputs come back as stored, 240.5 still as a decimal.
  EXPECT_EQ(Read("tcccp030",
                 Criteria(before * 1000, after * 1000, {},
                          {"ccal", "ract", "stdt", "sttm", "endt", "entm", "cutm", "ccap"}),
                 {"getCalendar", "getavailabilityType", "getStartDate", "getStartTime",
                  "getEndTime", "getCumulativeTime", "getCumulativeCapacity"}),
            (std::vector<std::string>{
                "I:getCalendar=C1,getavailabilityType=W,getStartDate=2024-03-05 00:00:00,"
                "getStartTime=800,getEndTime=1200,getCumulativeTime=240.5,"
                "getCumulativeCapacity=Null",
                "D:getCalendar=C1,getavailabilityType=W,getStartDate=2024-03-05 00:00:00,"
                "getStartTime=800,getEndTime=1200,getCumulativeTime=240.5,"
                "getCumulativeCapacity=Null"}));
  // Only the keys when no output field is asked for.
  EXPECT_EQ(Read("tcccp030", Criteria(before * 1000, after * 1000, {}, {}),
                 {"getCalendar", "getStartTime", "getEndTime"}),
            (std::vector<std::string>{"I:getCalendar=C1,getStartTime=800,getEndTime=Null",
                                      "D:getCalendar=C1,getStartTime=800,getEndTime=Null"}));
  // stna is not among these outputs, so the name reads Null although it was inserted;
  // getPlannedStartTime, which is not asked for either, also reads Null.
  EXPECT_EQ(
      Read("tssoc200",
           Criteria(before * 1000, after * 1000, {}, {"ofbp", "ordt", "tstm", "blyn", "ordu"}),
           {"getServiceOrder", "getSoldToBusinessPartner", "getSoldToBusinessPartnerName",
            "getOrderDate", "getActualTravelStartTime", "getBlocked", "getOrderDuration",
            "getPlannedStartTime"}),
      (std::vector<std::string>{
          "I:getServiceOrder=SO1,getSoldToBusinessPartner=BP1,"
          "getSoldToBusinessPartnerName=Null,getOrderDate=2024-03-05 01:02:03,"
          "getActualTravelStartTime=1900-01-01 00:00:00,getBlocked=1,getOrderDuration=2.25,"
          "getPlannedStartTime=Null",
          "D:getServiceOrder=SO1,getSoldToBusinessPartner=BP1,"
          "getSoldToBusinessPartnerName=Null,getOrderDate=2024-03-05 01:02:03,"
          "getActualTravelStartTime=1900-01-01 00:00:00,getBlocked=1,getOrderDuration=2.25,"
          "getPlannedStartTime=Null"}));
}

TEST_P(AuditReaderTest, KeyParametersLimitTheChanges) {
  auto c = store_.Connect();
  std::int64_t before = std::time(nullptr);
  // Line numbers 0, 9999 and 10000 test the ends of a four-digit text range; orders O1, O2 and O10
  // test text comparison, in which O10 sorts between O1 and O2.
  Insert(*c, "tssoc210",
         {{{"orno", "O1"}, {"acln", 0}},
          {{"orno", "O1"}, {"acln", 9999}},
          {{"orno", "O1"}, {"acln", 10000}},
          {{"orno", "O2"}, {"acln", 5}},
          {{"orno", "O10"}, {"acln", 5}}});
  // 999.995 lies above the text bound 999.99 and is left out, while 999.99 and 0.0 are read.
  Insert(*c, "tsclm024", {{{"sltt", 999.99}}, {{"sltt", 999.995}}, {{"sltt", 0.0}}});
  std::int64_t after = std::time(nullptr) + 1;
  struct Case {
    const char* table;
    std::vector<Parameter> parameters;
    std::vector<const char*> getters;
    std::vector<std::string> expected;
  };
  // Traced cases: acln 0000 to 9999 drops only 10000, leaving four of the five rows. ORNO matches
  // the field in any case and reads O1 three times and then O10. A range from O2 to O1 reads
  // nothing. acln named twice keeps 9999, 5 and 5 and drops 0 and 10000.
  const Case cases[] = {
      {"tssoc210",
       {{"orno", "", "ZZZZZZZZZ"}, {"acln", "0000", "9999"}},
       {"getActivityLineNumber"},
       {"I:getActivityLineNumber=0", "I:getActivityLineNumber=9999", "I:getActivityLineNumber=5",
        "I:getActivityLineNumber=5"}},
      {"tssoc210",
       {{"orno", "O1", "O1"}, {"acln", "0000", "9999"}},
       {"getServiceOrder", "getActivityLineNumber"},
       {"I:getServiceOrder=O1,getActivityLineNumber=0",
        "I:getServiceOrder=O1,getActivityLineNumber=9999"}},
      {"tssoc210",
       {{"ORNO", "O1", "O10"}},
       {"getServiceOrder"},
       {"I:getServiceOrder=O1", "I:getServiceOrder=O1", "I:getServiceOrder=O1",
        "I:getServiceOrder=O10"}},
      {"tssoc210", {{"orno", "O2", "O1"}}, {"getServiceOrder"}, {}},
      // One field named twice: both ranges must hold.
      {"tssoc210",
       {{"acln", "0", "9999"}, {"acln", "5", "10000"}},
       {"getActivityLineNumber"},
       {"I:getActivityLineNumber=9999", "I:getActivityLineNumber=5", "I:getActivityLineNumber=5"}},
      {"tsclm024",
       {{"sltt", "000.00", "999.99"}},
       {"getSolutionTimeInMinutes"},
       {"I:getSolutionTimeInMinutes=999.99", "I:getSolutionTimeInMinutes=0"}},
  };
  for (const Case& k : cases) {
    // No output fields are asked for, so every getter read in these cases gives a value only
    // because its field is a key.
    EXPECT_EQ(Read(k.table, Criteria(before * 1000, after * 1000, k.parameters, {}), k.getters),
              k.expected)
        << k.table << " case " << (&k - cases);
  }
}

// The criteria keep the parameter objects: a calendar loop that changes the first parameter
// and adds the same four again reads the next calendar.
TEST_P(AuditReaderTest, CriteriaKeepTheirParameterObjects) {
  auto c = store_.Connect();
  std::int64_t before = std::time(nullptr);
  // Both calendars on 2030-01-02 fall within the stdt range 2029-11-03 to 2038-01-02; C2's row 400
  // days earlier, in late 2028, falls outside it, so each calendar reads one line.
  const DateTime day = DateTime::FromCivil(2030, 1, 2);
  Insert(*c, "tcccp030",
         {{{"ccal", "C1"}, {"ract", "W"}, {"stdt", day}, {"sttm", 800}},
          {{"ccal", "C2"}, {"ract", "W"}, {"stdt", day}, {"sttm", 900}},
          {{"ccal", "C2"}, {"ract", "W"}, {"stdt", day.AddDays(-400)}, {"sttm", 900}}});
  std::int64_t after = std::time(nullptr) + 1;

  ObjectPtr period = factory_.Create("audit.period");
  period->Call("setFrom", {Value(ObjectPtr(std::make_shared<JavaDate>(before * 1000)))});
  period->Call("setTo", {Value(ObjectPtr(std::make_shared<JavaDate>(after * 1000)))});
  ObjectPtr criteria = factory_.Create("audit.auditCriteria");
  criteria->Call("setPeriod", {Value(period)});
  std::vector<ObjectPtr> parameters;
  // The four parameter objects are created once and reused; between the two reads only the first
  // one's bounds change.
  for (int i = 0; i < 4; ++i) parameters.push_back(factory_.Create("audit.Parameter"));
  auto set = [](ObjectPtr& p, const char* field, Value from, Value to) {
    p->Call("setFieldName", {field});
    p->Call("setFrom", {from});
    p->Call("setTo", {to});
  };
  set(parameters[1], "ract", "", "ZZZZZZZZZ");
  set(parameters[2], "stdt", "2029-11-03", "2038-01-02");
  set(parameters[3], "sttm", "0000", "2400");
  ObjectPtr manager = Manager("tcccp030");
  ObjectPtr reader = factory_.Create("audit.AuditReader");
  std::vector<std::string> got;
  for (const char* code : {"C1", "C2"}) {
    set(parameters[0], "ccal", code, code);
    // Adding the same four objects again on the second pass does not grow the list, as the final
    // check shows; the first object now names C2, so the second read gets only C2.
    for (ObjectPtr& p : parameters) criteria->Call("addParameter", {Value(p)});
    // The same reader is initialized again for the second calendar and reads afresh from the
    // criteria's current parameters.
    reader->Call("initialize", {Value(manager), Value(factory_.Create("Calendars.ActualCalendar")),
                                Value(criteria)});
    for (const std::string& line : ReadAll(*reader, {"getCalendar", "getStartTime"})) {
      got.push_back(line);
    }
  }
  EXPECT_EQ(got, (std::vector<std::string>{"I:getCalendar=C1,getStartTime=800",
                                           "I:getCalendar=C2,getStartTime=900"}));
  EXPECT_EQ(std::dynamic_pointer_cast<AuditCriteria>(criteria)->parameters().size(), 4u)
      << "each parameter object counts once, however often it was added";
}

TEST_P(AuditReaderTest, BadInitializationIsNamed) {
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* mentions;
  };
  // Each case builds fresh components, so a failure in one leaves nothing half-initialized for the
  // next.
  auto reader = [&] { return factory_.Create("audit.AuditReader"); };
  auto valid = [&] { return Criteria(0, 1000, {}, {}); };
  // Each case must throw an Error whose description contains the given text: the unknown field
  // name, the expected business object class, or a phrase naming the missing step.
  const Case cases[] = {
      {"unknown output field",
       [&] {
         reader()->Call("initialize", {Value(Manager("tsmdm030")),
                                       Value(factory_.Create("ServiceTypes.ServiceTypes")),
                                       Value(Criteria(0, 1000, {}, {"dsca"}))});
       },
       "dsca"},
      {"unknown parameter field",
       [&] {
         reader()->Call("initialize", {Value(Manager("tsmdm030")),
                                       Value(factory_.Create("ServiceTypes.ServiceTypes")),
                                       Value(Criteria(0, 1000, {{"skll", "", "Z"}}, {}))});
       },
       "skll"},
      {"business object of another table",
       [&] {
         // Skills.Skills belongs to another table, and the error names the class that the tsmdm030
         // manager expects.
         reader()->Call("initialize", {Value(Manager("tsmdm030")),
                                       Value(factory_.Create("Skills.Skills")), Value(valid())});
       },
       "ServiceTypes.ServiceTypes"},
      {"no period",
       [&] {
         reader()->Call("initialize", {Value(Manager("tsmdm030")),
                                       Value(factory_.Create("ServiceTypes.ServiceTypes")),
                                       Value(factory_.Create("audit.auditCriteria"))});
       },
       "no period"},
      {"manager not initialized",
       [&] {
         reader()->Call("initialize",
                        {Value(factory_.Create("ServiceTypes.ServiceTypesManager")),
                         Value(factory_.Create("ServiceTypes.ServiceTypes")), Value(valid())});
       },
       "not initialized"},
      {"reader not initialized", [&] { reader()->Call("hasMoreElements"); }, "not initialized"},
      {"status of no record",
       [&] { factory_.Create("audit.RecordStatus")->Call("isDeleted", {Value("x")}); },
       "change record"},
      {"period of no date",
       [&] { factory_.Create("audit.period")->Call("setFrom", {Value("yesterday")}); }, "setFrom"},
  };
  for (const Case& k : cases) {
    try {
      // Reaching the next line means nothing was thrown, which is itself a failure; exceptions
      // other than Error are not caught and fail the test.
      k.call();
      ADD_FAILURE() << k.name << " did not fail";
    } catch (const Error& e) {
      EXPECT_NE(e.description().find(k.mentions), std::string::npos)
          << k.name << ": " << e.description();
    }
  }
}

// A copy asks the manager for a list while it reads the changes (service orders,
// centres, employees): both stream on one connection, beyond the driver's fetch size.
TEST_P(AuditReaderTest, ListsWhileReadingChanges) {
  auto c = store_.Connect();
  std::int64_t before = std::time(nullptr);
  {
    // The 2500 inserts run in one transaction through a batch inserter; Flush writes what is still
    // buffered before Commit.
    localdb::Transaction t(*c);
    const TableDef& orders = *FindTable("tssoc200");
    auto inserter = MakeStoreInserter(*c, orders);
    for (int i = 0; i < 2500; ++i) {
      char orno[16];
      // The zero-padded numbers SO00000 to SO02499 sort as text in numeric order, which the
      // side-by-side count below relies on.
      std::snprintf(orno, sizeof orno, "SO%05d", i);
      inserter->Add(Row(orders, {{"orno", orno}, {"stna", std::string("Name ") + orno}}));
    }
    inserter->Flush();
    t.Commit();
  }
  std::int64_t after = std::time(nullptr) + 1;
  ObjectPtr manager = Manager("tssoc200");
  ObjectPtr reader = factory_.Create("audit.AuditReader");
  reader->Call("initialize",
               {Value(manager), Value(factory_.Create("ServiceOrders.ServiceOrders")),
                Value(Criteria(before * 1000, after * 1000, {{"orno", "", "ZZZZZZZZZ"}}, {}))});
  int changes = 0, listed = 0;
  while (reader->Call("hasMoreElements").variant().ToBoolean()) {
    ObjectPtr record = reader->Call("nextElement").object();
    ObjectPtr current = reader->Call("getCurrentObject", {record->Call("getTuple")}).object();
    Value orno = current->Call("getServiceOrder");
    ++changes;
    // The manager lists while the reader's changes are still being read on the same connection;
    // each order must be found and its name must match.
    ObjectPtr again = manager->Call("listServiceOrders", {orno, orno}).object();
    if (again->Call("hasMoreElements").variant().ToBoolean()) {
      ObjectPtr element = again->Call("nextElement").object();
      if (element->Call("getSoldToBusinessPartnerName").variant().ToText() ==
          "Name " + orno.variant().ToText()) {
        ++listed;
      }
    }
  }
  EXPECT_EQ(changes, 2500);
  EXPECT_EQ(listed, 2500);
  // Two enumerations of one manager read side by side.
  ObjectPtr a = manager->Call("listServiceOrders", {"", "ZZZZZZZZZ"}).object();
  // b starts at SO01000, so it has 1500 elements against a's 2500, and the loop stops when b runs
  // out.
  ObjectPtr b = manager->Call("listServiceOrders", {"SO01000", "ZZZZZZZZZ"}).object();
  int both = 0;
  while (a->Call("hasMoreElements").variant().ToBoolean() &&
         b->Call("hasMoreElements").variant().ToBoolean()) {
    a->Call("nextElement");
    b->Call("nextElement");
    ++both;
  }
  EXPECT_EQ(both, 1500);
}

// The backend's name becomes the suffix of each test's name.
INSTANTIATE_TEST_SUITE_P(Backends, AuditReaderTest,
                         ::testing::ValuesIn(qor::testing::AllBackends()),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

}  // namespace
}  // namespace qor::erp
