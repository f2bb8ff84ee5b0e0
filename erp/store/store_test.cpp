/*
 * Checks the store components against each test backend. Rows are written straight into the store
 * with Insert, then read back through managers from a StoreComponentFactory whose settings reach
 * the test store. The parameterized suite covers list ranges at their bounds, in-place reading
 * mixed with nextElement, getter values and dates, error numbers and messages, the factory's class
 * identifiers and the directory lookup. Two plain tests cover password handling against PostgreSQL
 * and the connection-string helpers.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/error.h"
#include "common/text.h"
#include "directory/directory.h"
#include "erp/java_date.h"
#include "erp/record_object.h"
#include "testing/store_test_util.h"

namespace qor::erp {
namespace {

using qor::testing::Backend;

// The element's key, read through the key getters, as "k1|k2|...".
std::string KeyText(Object& element) {
  // Takes the element's class to be a catalogue object class with a getter for each key field.
  // When several getters read the same field, the last one in catalogue order is used.
  const TableDef& table = *FindTableByObject(element.class_id());
  std::string out;
  for (std::size_t k : table.key_indexes()) {
    const GetterDef* getter = nullptr;
    for (const GetterDef& g : table.getters) {
      if (EqualsIgnoreCase(g.field, table.fields[k].code)) getter = &g;
    }
    Value v = element.Call(getter->name);
    const Variant& variant = v.variant();
    if (!out.empty()) out += "|";
    // Date keys are cut to the date part of the ISO text, so a calendar row reads
    // C1|W|2024-03-05|800.
    out += variant.AsDateTime() ? variant.AsDateTime()->ToIso().substr(0, 10) : variant.ToText();
  }
  return out;
}

// Every element of an enumeration by its key; "nothing" for a Null list result.
std::string ListedKeys(const Value& result) {
  // A Null list result is kept apart from an empty enumeration, which gives the empty text.
  if (result.IsNull()) return "nothing";
  ObjectPtr enumeration = result.object();
  std::string out;
  while (enumeration->Call("hasMoreElements").variant().ToBoolean()) {
    // Asking again does not move on.
    EXPECT_TRUE(enumeration->Call("HASMOREELEMENTS").variant().ToBoolean());
    ObjectPtr element = enumeration->Call("nextElement").object();
    out += (out.empty() ? "" : " ") + KeyText(*element);
  }
  // After the end, asking again must still report false.
  EXPECT_FALSE(enumeration->Call("hasMoreElements").variant().ToBoolean());
  return out;
}

class StoreTest : public ::testing::TestWithParam<Backend> {
 protected:
  // Each test gets a store for its backend and a factory that uses that store's settings.
  StoreTest() : store_(GetParam()), factory_(store_.settings()) {}

  ObjectPtr Manager(const char* table) {
    ObjectPtr manager = factory_.Create(FindTable(table)->manager_class);
    // Every test manager is initialized with the same bus component, which the factory's settings
    // turn into the test store's connection.
    manager->Call("initialize", {Value("cn=erp1, o=acme")});
    return manager;
  }

  TestStore store_;
  StoreComponentFactory factory_;
};

TEST_P(StoreTest, ListRangesAtTheirBounds) {
  auto c = store_.Connect();
  const DateTime mar5 = DateTime::FromCivil(2024, 3, 5);
  // The service types include a lower-case key, a digit and a key holding a quote, so the cases
  // show the store's ordering and that a quote in a bound matches exactly.
  Insert(*c, "tsmdm030",
         {{{"cstp", "A"}},
          {{"cstp", "B"}},
          {{"cstp", "C"}},
          {{"cstp", "ZZ"}},
          {{"cstp", "ZZZ"}},
          {{"cstp", "a"}},
          {{"cstp", "0"}},
          {{"cstp", "A'B"}}});
  // Line numbers just outside 0..9999 on either side, -1 and 10000, must fall out of the full
  // range.
  Insert(*c, "tssoc210",
         {{{"orno", "O1"}, {"acln", 0}},
          {{"orno", "O1"}, {"acln", 10}},
          {{"orno", "O1"}, {"acln", 9999}},
          {{"orno", "O1"}, {"acln", 10000}},
          {{"orno", "O2"}, {"acln", 5}},
          {{"orno", "O3"}, {"acln", -1}}});
  // An amount just above 99999.9999 checks that the upper end is included and nothing beyond it.
  Insert(*c, "tsclm024",
         {{{"sltt", 0.0}}, {{"sltt", 999.99}}, {{"sltt", 99999.9999}}, {{"sltt", 100000.0}}});
  // AD1 gets no distance: the range from 0.0 lists it, while the one from 1.0 does not.
  Insert(*c, "tccom130",
         {{{"cadr", "AD1"}},
          {{"cadr", "AD2"}, {"dist", 99999.999}},
          {{"cadr", "AD3"}, {"dist", 100000.0}}});
  Insert(*c, "tsmdm140",
         {{{"emno", "E1"}, {"csar", "SA1"}},
          {{"emno", "E2"}, {"cwoc", "SC1"}, {"csar", "SA1"}},
          {{"emno", "E3"}, {"cwoc", "SC2"}, {"csar", "SA2"}}});
  // Calendar periods around 5 March 2024, at times 0, 800 and 2400, let the date and time ranges
  // be tested at both ends.
  Insert(*c, "tcccp030",
         {{{"ccal", "C1"}, {"ract", "W"}, {"stdt", mar5.AddDays(-1)}, {"sttm", 800}},
          {{"ccal", "C1"}, {"ract", "W"}, {"stdt", mar5}, {"sttm", 0}},
          {{"ccal", "C1"}, {"ract", "W"}, {"stdt", mar5}, {"sttm", 800}},
          {{"ccal", "C1"}, {"ract", "W"}, {"stdt", mar5}, {"sttm", 2400}},
          {{"ccal", "C1"}, {"ract", "W"}, {"stdt", mar5.AddDays(1)}, {"sttm", 0}},
          {{"ccal", "C2"}, {"ract", "W"}, {"stdt", mar5}, {"sttm", 800}}});

  struct Case {
    const char* table;
    const char* method;
    std::vector<Value> args;
    const char* expected;
  };
  const std::string z9 = "ZZZZZZZZZ";
  // Each case gives the table, the list method, argument pairs per bounded field and the keys
  // expected in key order. An empty text is an empty enumeration, 'nothing' a Null result: D..Y
  // matches no row, C..B is reversed. 'a' lies above 'ZZZ', so only a..zzz lists it. Text bounds
  // such as '0010' compare as numbers, so acln 10 lies within 0000..0010. Time 1..2399 drops the
  // periods at 0 and 2400 of 5 March but keeps 800 of 4 March.
  const Case cases[] = {
      {"tsmdm030", "List", {"", "ZZZ"}, "0 A A'B B C ZZ ZZZ"},
      {"tsmdm030", "List", {"A'B", "A'B"}, "A'B"},
      {"tsmdm030", "list", {"B", "ZZ"}, "B C ZZ"},
      {"tsmdm030", "List", {"ZZZ", "ZZZ"}, "ZZZ"},
      {"tsmdm030", "List", {"a", "zzz"}, "a"},
      {"tsmdm030", "List", {"D", "Y"}, ""},
      {"tsmdm030", "List", {"C", "B"}, "nothing"},
      {"tssoc210", "List", {"", z9, 0, 9999}, "O1|0 O1|10 O1|9999 O2|5"},
      {"tssoc210", "List", {"O1", "O1", "0000", "0010"}, "O1|0 O1|10"},
      {"tssoc210", "List", {"O1", "O1", "9999", "9999"}, "O1|9999"},
      {"tssoc210", "List", {"", z9, 10, 9}, "nothing"},
      {"tsclm024", "List", {0, 99999.9999}, "0 999.99 99999.9999"},
      {"tsclm024", "List", {"000.00", "999.99"}, "0 999.99"},
      {"tccom130", "List", {"", "ZZZZZZZZZZZZ", 0.0, 99999.999}, "AD1 AD2"},
      {"tccom130", "List", {"", "ZZZZZZZZZZZZ", 1.0, 99999.999}, "AD2"},
      {"tsmdm140", "List", {"", z9, "", z9, "", z9}, "E1 E2 E3"},
      {"tsmdm140", "List", {"E2", "E2", "", z9, "", z9}, "E2"},
      {"tsmdm140", "List", {"", z9, "SC1", "SC1", "", z9}, "E2"},
      {"tsmdm140", "List", {"", z9, "", z9, "SA2", "SA2"}, "E3"},
      {"tcccp030",
       "listActualCalendar",
       {"C1", "C1", "", z9, "2024-3-5", "2024-3-5", 0, 2400},
       "C1|W|2024-03-05|0 C1|W|2024-03-05|800 C1|W|2024-03-05|2400"},
      {"tcccp030",
       "listActualCalendar",
       {"C1", "C1", "", z9, "2024-03-04", "2024-03-05", 1, 2399},
       "C1|W|2024-03-04|800 C1|W|2024-03-05|800"},
      {"tcccp030",
       "listActualCalendar",
       {"", z9, "", z9, "2024-3-5", "2038-3-5", 800, 800},
       "C1|W|2024-03-05|800 C2|W|2024-03-05|800"},
  };
  // A new manager per case, closed after it; the message gives the case's position in the array.
  for (const Case& k : cases) {
    ObjectPtr manager = Manager(k.table);
    Value result = manager->Call(k.method, std::span<const Value>(k.args));
    EXPECT_EQ(ListedKeys(result), k.expected)
        << k.table << "." << k.method << " case " << (&k - cases);
    manager->Call("Close");
  }
}

// Every getter of an element, by name, as text ("Null", the Java date's local reading).
std::string GetterTexts(Object& element) {
  // A Null getter reads 'Null'; a Java date is shown by its local ISO reading, any other value by
  // its text.
  const TableDef& table = *FindTableByObject(element.class_id());
  std::string out;
  for (const GetterDef& g : table.getters) {
    Value v = element.Call(g.name);
    std::string text = v.IsNull() ? "Null" : "";
    if (auto* date = dynamic_cast<JavaDate*>(v.object().get())) {
      text = date->ToLocal().ToIso();
    } else if (!v.IsNull()) {
      text = v.variant().ToText();
    }
    out += g.name + "=" + text + ";";
  }
  return out;
}

// An enumeration read in place gives the elements that nextElement gives, in order, each once,
// also when the two ways are mixed, and then no more.
TEST_P(StoreTest, ElementsReadInPlaceAreTheListedOnes) {
  auto c = store_.Connect();
  const DateTime start = DateTime::FromCivil(2024, 2, 29, 7, 30, 0);
  // The rows mix long, short and missing values of the same fields. An element reused for every
  // row that kept anything of an earlier row would therefore differ from the elements nextElement
  // makes.
  Insert(*c, "tssoc200",
         {{{"orno", "O1"}, {"ofbp", "BP0000001"}, {"stna", "A partner with a longer name"}},
          {{"orno", "O2"}, {"pstm", start}, {"ordu", 90}, {"blyn", 1}},
          {{"orno", "O3"}, {"stna", "short"}, {"pstm", DateTime::FromCivil(1900, 1, 1)}},
          {{"orno", "O4"}, {"ofbp", "B"}, {"stna", "Another long name for the element"}},
          {{"orno", "O5"}}});
  // The manager made here is let go when the call returns; the enumeration's own share of the
  // session keeps the rows readable.
  auto list = [&] {
    return Manager("tssoc200")->Call("listServiceOrders", {Value(""), Value("ZZZZZZZZZ")});
  };
  std::vector<std::string> expected;
  {
    // The reference: every element read through nextElement, each one a new object.
    ObjectPtr enumeration = list().object();
    while (enumeration->Call("hasMoreElements").variant().ToBoolean()) {
      expected.push_back(GetterTexts(*enumeration->Call("nextElement").object()));
    }
  }
  ASSERT_EQ(expected.size(), 5u);
  // Per element: read in place (true) or through hasMoreElements and nextElement (false).
  const std::vector<std::vector<bool>> orders = {
      {true, true, true, true, true},
      {false, true, true, false, true},
      {true, false, false, true, false},
  };
  // Each order reads all five rows, switching between the two ways; the first order reads only in
  // place.
  for (const std::vector<bool>& order : orders) {
    ObjectPtr enumeration = list().object();
    // NextInPlace is reached through the ElementCursor interface that the enumeration also
    // implements.
    auto* cursor = dynamic_cast<ElementCursor*>(enumeration.get());
    ASSERT_NE(cursor, nullptr);
    std::vector<std::string> read;
    for (bool in_place : order) {
      if (in_place) {
        Object* element = cursor->NextInPlace();
        ASSERT_NE(element, nullptr);
        // The element is read at once, before the next call can refill the reused element.
        read.push_back(GetterTexts(*element));
      } else {
        ASSERT_TRUE(enumeration->Call("hasMoreElements").variant().ToBoolean());
        read.push_back(GetterTexts(*enumeration->Call("nextElement").object()));
      }
    }
    EXPECT_EQ(read, expected);
    // After the fifth row, both ways report the end.
    EXPECT_EQ(cursor->NextInPlace(), nullptr);
    EXPECT_FALSE(enumeration->Call("hasMoreElements").variant().ToBoolean());
  }
}

TEST_P(StoreTest, GettersGiveNullsAndDates) {
  auto c = store_.Connect();
  const DateTime ordered = DateTime::FromCivil(2024, 3, 5, 10, 20, 30);
  // tstm holds the ERP empty date and several fields stay unset, so Nulls and empty dates can be
  // checked side by side.
  Insert(*c, "tssoc200",
         {{{"orno", "SO1"},
           {"ccfg", "CFG1"},
           {"ordt", ordered},
           {"tstm", DateTime::FromCivil(1900, 1, 1)},
           {"blyn", 1},
           {"ityn", 2},
           {"ordu", 1.5},
           {"minu", 15}}});
  Insert(*c, "tcccp030",
         {{{"ccal", "C1"},
           {"ract", "W"},
           {"stdt", DateTime::FromCivil(2024, 3, 5)},
           {"sttm", 800},
           {"endt", DateTime::FromCivil(2024, 3, 5)},
           {"entm", 2400},
           {"cutm", 960.0}}});

  ObjectPtr orders = Manager("tssoc200");
  ObjectPtr order =
      orders->Call("listServiceOrders", {"", "ZZZZZZZZZ"}).object()->Call("nextElement").object();
  EXPECT_EQ(order->class_id(), "ServiceOrders.ServiceOrders");
  struct Case {
    const char* getter;
    Variant expected;
  };
  // Getter names match without regard to case, and unset text and number fields give Null.
  const Case plain[] = {
      {"getServiceOrder", "SO1"},
      {"GETCONFIGURATION", "CFG1"},
      {"getProject", Variant()},
      {"getInterruptionReason", Variant()},
      {"getBlocked", 1},
      {"getInterrupted", 2},
      {"getOrderDuration", 1.5},
      {"getPageFrequency", 15},
      {"getTravelDuration", Variant()},
  };
  for (const Case& k : plain) {
    EXPECT_EQ(order->Call(k.getter).variant(), k.expected)
        << k.getter << ": " << DebugString(order->Call(k.getter).variant());
  }
  struct DateCase {
    const char* getter;
    bool empty;
    DateTime local;
  };
  // Date getters give a Java date; a stored empty date and a Null date both read as the ERP empty
  // date, 1 January 1900 local.
  const DateCase dates[] = {
      {"getOrderDate", false, ordered},
      {"getActualTravelStartTime", true, DateTime::FromCivil(1900, 1, 1)},
      {"getExecutionStartTime", true, DateTime::FromCivil(1900, 1, 1)},  // Null in the store
  };
  for (const DateCase& k : dates) {
    Value v = order->Call(k.getter);
    auto* date = dynamic_cast<JavaDate*>(v.object().get());
    ASSERT_NE(date, nullptr) << k.getter;
    EXPECT_EQ(date->IsErpEmptyDate(), k.empty) << k.getter;
    EXPECT_EQ(date->ToLocal(), k.local) << k.getter;
    // getyear counts from 1900: 2024 gives 124, and the empty date gives 0.
    EXPECT_EQ(date->Call("getyear").variant().ToInteger(), k.local.ToCivil().year - 1900);
  }

  ObjectPtr period = Manager("tcccp030")
                         ->Call("listActualCalendar",
                                {"C1", "C1", "", "ZZZZZZZZZ", "2024-3-5", "2024-3-5", 0, 2400})
                         .object()
                         ->Call("nextElement")
                         .object();
  // On this table, the date getters' values compare equal to the plain civil date, and unset
  // fields give Null.
  const Case calendar[] = {
      {"getStartDate", DateTime::FromCivil(2024, 3, 5)},
      {"getEndDate", DateTime::FromCivil(2024, 3, 5)},
      {"getStartTime", 800},
      {"getEndTime", 2400},
      {"getCumulativeTime", 960.0},
      {"getCumulativeCapacity", Variant()},
  };
  for (const Case& k : calendar) {
    EXPECT_EQ(period->Call(k.getter).variant(), k.expected)
        << k.getter << ": " << DebugString(period->Call(k.getter).variant());
  }
}

// Calls that must fail, each naming what it could not find or take.
TEST_P(StoreTest, UnknownIdentifiersAndMembersAreNamed) {
  auto c = store_.Connect();
  Insert(*c, "tsmdm030", {{{"cstp", "A"}}});
  struct Case {
    const char* name;
    std::function<void()> call;
    long number;
    std::vector<std::string> mentions;
  };
  // Each case gives the call, the error number it must raise and the texts its description must
  // contain.
  const Case cases[] = {
      {"unknown class",
       [&] { factory_.Create("ServiceTypes.Nothing"); },
       kCannotCreateObject,
       {"ServiceTypes.Nothing"}},
      {"unknown manager member",
       [&] { Manager("tsmdm030")->Call("Remove"); },
       kUnknownMember,
       {"ServiceTypes.ServiceTypesManager", "Remove"}},
      {"list of another table",
       [&] {
         // listServiceOrders belongs to the service orders table, so this manager does not know
         // it.
         Manager("tsmdm030")->Call("listServiceOrders", {"", "Z"});
       },
       kUnknownMember,
       {"listServiceOrders"}},
      {"list without its arguments",
       [&] { Manager("tsmdm030")->Call("List", {""}); },
       kWrongArguments,
       {"List", "2 range arguments"}},
      {"list before initialize",
       [&] {
         // Without initialize the manager has no session, and List checks that first.
         factory_.Create("ServiceTypes.ServiceTypesManager")->Call("List", {"", "Z"});
       },
       kComponentError,
       {"not initialized"}},
      {"unknown getter",
       [&] {
         // The element is a service type, which has no getServiceOrder.
         Manager("tsmdm030")
             ->Call("List", {"", "Z"})
             .object()
             ->Call("nextElement")
             .object()
             ->Call("getServiceOrder");
       },
       kUnknownMember,
       {"ServiceTypes.ServiceTypes", "getServiceOrder"}},
      {"getter with arguments",
       [&] { factory_.Create("ServiceTypes.ServiceTypes")->Call("getServiceType", {1}); },
       kWrongArguments,
       {"getServiceType"}},
      {"next element at the end",
       [&] {
         // The table holds one row, so the second nextElement runs past the end.
         ObjectPtr e = Manager("tsmdm030")->Call("List", {"", "Z"}).object();
         e->Call("nextElement");
         e->Call("nextElement");
       },
       kComponentError,
       {"no more elements"}},
      {"unknown enumeration member",
       [&] {
         Manager("tsmdm030")->Call("List", {"", "Z"}).object()->Call("reset");
       },
       kUnknownMember,
       {"reset"}},
  };
  // A case passes only by throwing Error with the expected number and every mention.
  for (const Case& k : cases) {
    try {
      k.call();
      ADD_FAILURE() << k.name << " did not fail";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), k.number) << k.name << ": " << e.description();
      for (const std::string& m : k.mentions) {
        EXPECT_NE(e.description().find(m), std::string::npos) << k.name << ": " << e.description();
      }
    }
  }
}

TEST_P(StoreTest, FactoryCreatesEveryClass) {
  // The audit classes and the Java date, then both classes of every catalogue table.
  std::vector<std::string> ids = {"audit.auditCriteria", "audit.period",
                                  "audit.Parameter",     "audit.AuditReader",
                                  "audit.RecordStatus",  "java:java.util.Date"};
  for (const TableDef& t : ErpCatalogue()) {
    ids.push_back(t.manager_class);
    ids.push_back(t.object_class);
  }
  for (const std::string& id : ids) {
    ObjectPtr object = factory_.Create(id);
    ASSERT_NE(object, nullptr) << id;
    // The object made may differ from the identifier asked for only in case.
    EXPECT_TRUE(EqualsIgnoreCase(object->class_id(), id)) << id << " made " << object->class_id();
    // Class identifiers match without regard to case.
    EXPECT_EQ(factory_.Create(ToLower(id))->class_id(), object->class_id()) << id;
  }
  // A new business object holds no record.
  ObjectPtr order = factory_.Create("ServiceOrders.ServiceOrders");
  EXPECT_TRUE(order->Call("getServiceOrder").IsNull());
}

TEST_P(StoreTest, ManagerFindsItsStoreThroughTheDirectory) {
  qor::testing::TempDir dir;
  auto file = dir.path() / "dir.ldif";
  // The entry is written in mixed case with a space after the comma; initialize asks for it in
  // lower case without the space and still finds it.
  directory::WriteDirectoryEntry(
      file, {"cn=ERP1, o=Acme",
             {{"companynumber", "100"}, {"erpconnection", store_.connection_string()}}});
  Insert(*store_.Connect(), "tsmdm030", {{{"cstp", "A"}}});
  // The factory below has default settings, so it finds the directory through this variable.
  ScopedEnv location(directory::kDirectoryVariable, "file://" + file.string());
  StoreComponentFactory factory;
  ObjectPtr manager = factory.Create("ServiceTypes.ServiceTypesManager");
  manager->Call("initialize", {"cn=erp1,o=acme"});
  EXPECT_EQ(ListedKeys(manager->Call("List", {"", "ZZZ"})), "A");
  try {
    // A bus component missing from the directory fails, and the message names it as given.
    factory.Create("ServiceTypes.ServiceTypesManager")->Call("initialize", {"cn=erp2, o=acme"});
    ADD_FAILURE() << "an unknown bus component was taken";
  } catch (const Error& e) {
    EXPECT_NE(e.description().find("cn=erp2, o=acme"), std::string::npos) << e.description();
  }
}

// One instance of the suite per backend, named after that backend.
INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::ValuesIn(qor::testing::AllBackends()),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

// Only the PostgreSQL store checks a password.
TEST(StorePasswordTest, PasswordsStayOutOfMessages) {
  TestStore store(Backend::kPostgres);
  const std::string secret = "not-the-password-4711";
  // The environment supplies a wrong password; the failed connect must not show it.
  ScopedEnv password(kErpPasswordVariable, secret);
  StoreComponentFactory factory(store.settings());
  try {
    factory.Create("ServiceTypes.ServiceTypesManager")->Call("initialize", {"cn=erp1, o=acme"});
    ADD_FAILURE() << "a wrong password was taken";
  } catch (const Error& e) {
    EXPECT_EQ(e.description().find(secret), std::string::npos) << e.description();
    EXPECT_NE(e.description().find("Cannot connect to the ERP store"), std::string::npos);
  }
  // A PWD in the connection string wins over the environment, and is redacted likewise.
  StoreSettings explicit_pwd;
  // resolve gives a connection string with its own PWD, which the message must show only as
  // PWD=***.
  explicit_pwd.resolve = [&](const std::string&) {
    return store.connection_string() + ";PWD=" + secret;
  };
  try {
    StoreComponentFactory(explicit_pwd)
        .Create("ServiceTypes.ServiceTypesManager")
        ->Call("initialize", {"cn=erp1, o=acme"});
    ADD_FAILURE() << "a wrong password was taken";
  } catch (const Error& e) {
    EXPECT_EQ(e.description().find(secret), std::string::npos) << e.description();
    EXPECT_NE(e.description().find("PWD=***"), std::string::npos) << e.description();
  }
}

TEST(StoreConnectionTest, PasswordAndStreamingOptions) {
  struct Case {
    const char* given;
    const char* environment;  // nullptr: unset
    const char* expected;
  };
  // A PWD that is absent or empty takes the variable's value, while a non-empty PWD stays; an
  // unset or empty variable adds nothing.
  const Case cases[] = {
      {"DSN=a;UID=u", "s3", "DSN=a;UID=u;PWD=s3"},
      {"DSN=a;UID=u;PWD=", "s3", "DSN=a;UID=u;PWD=s3"},
      {"DSN=a;UID=u;PWD=mine", "s3", "DSN=a;UID=u;PWD=mine"},
      {"DSN=a;UID=u", nullptr, "DSN=a;UID=u"},
      {"DSN=a;UID=u", "", "DSN=a;UID=u"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ScopedEnv> env;
    if (c.environment) {
      env = std::make_unique<ScopedEnv>(kErpPasswordVariable, c.environment);
    } else {
      // The variable is set through ScopedEnv and then removed, so this case runs with it unset.
      env = std::make_unique<ScopedEnv>(kErpPasswordVariable, "");
      unsetenv(kErpPasswordVariable);
    }
    EXPECT_EQ(WithEnvironmentPassword(c.given), c.expected) << c.given;
  }
  // Streaming options are added per dialect. An option already present stays, whatever its case or
  // value, and other dialects get none.
  EXPECT_EQ(WithStreaming("DSN=a", localdb::Dialect::kSqlite), "DSN=a;StepAPI=1");
  EXPECT_EQ(WithStreaming("DSN=a;stepapi=0", localdb::Dialect::kSqlite), "DSN=a;stepapi=0");
  EXPECT_EQ(WithStreaming("DSN=a", localdb::Dialect::kPostgres),
            "DSN=a;UseDeclareFetch=1;Fetch=1000");
  EXPECT_EQ(WithStreaming("DSN=a", localdb::Dialect::kOther), "DSN=a");
}

}  // namespace
}  // namespace qor::erp
