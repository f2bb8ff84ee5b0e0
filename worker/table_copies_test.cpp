// The copies of every table through its descriptor, and what the master data, service order
// and address tables single out: rounding, numeric keys, dates, yes/no values, the column
// written as "Name" and the ranges passed to the ERP. A scripted ERP, the real local databases.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "common/text.h"
#include "erp/catalogue.h"
#include "erp/java_date.h"
#include "testing/copy_job_fixture.h"
#include "worker/tables/table_descriptor.h"

namespace qor::worker {
namespace {

using erp::ChangeKind;
using erp::FakeRow;
using erp::Value;
using tables::TableDescriptor;

using TableCopiesTest = CopyJobTest;

const DateTime kFilledDate = DateTime::FromCivil(2026, 2, 3, 4, 5, 6);

// A record of the table with every getter of its row filler: text keys hold an apostrophe,
// `n` tells records apart.
FakeRow AnyRecord(const TableDescriptor& d, int n) {
  const erp::TableDef& t = *erp::FindTableByManager(d.manager_class);
  FakeRow row;
  for (const tables::ColumnMapping& c : d.fill_row.columns) {
    std::size_t field = *t.GetterField(c.getter);
    bool key = t.IsKey(field);
    switch (t.fields[field].type) {
      case erp::FieldType::kText:
        row.emplace_back(c.getter, key ? "K'" + std::to_string(n) : "x");
        break;
      case erp::FieldType::kDouble:
        row.emplace_back(c.getter, key ? n + 0.125 : 1.5);
        break;
      case erp::FieldType::kDateTime:
        row.emplace_back(c.getter, erp::FakeDate(kFilledDate));
        break;
      default:
        row.emplace_back(c.getter, key ? n : 1);
        break;
    }
  }
  return row;
}

// The manager of the table lists these records: all of them for the full copy's call, the one
// whose key is the first argument for any other call (a changed record listed again).
void ListRecords(erp::FakeComponentFactory& erp, const TableDescriptor& d,
                 std::vector<FakeRow> records) {
  auto list = [records, &d](std::span<const Value> args) {
    if (std::equal(args.begin(), args.end(), d.list.args.begin(), d.list.args.end())) {
      return std::optional<std::vector<FakeRow>>(records);
    }
    std::vector<FakeRow> found;
    for (const FakeRow& r : records) {
      for (const auto& [getter, value] : r) {
        if (getter == d.relist.key_getter && value == args[0]) found.push_back(r);
      }
    }
    return std::optional<std::vector<FakeRow>>(found);
  };
  erp::FakeClassScript& script = erp.Script(std::string(d.manager_class));
  script.OnListCall(std::string(d.list.method), list);
  if (!d.relist.method.empty()) script.OnListCall(std::string(d.relist.method), list);
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each table's copies run in one transaction, with keys bound as parameters: a copy that fails
// half-way leaves no row and the old lutm; keys with an apostrophe are inserted and deleted;
// the failure carries the copy's texts.
TEST_P(TableCopiesTest, EveryTableCopiesInOneTransactionWithBoundKeys) {
  for (const TableDescriptor* d : tables::AllTableDescriptors()) {
    // The calendar periods, copied calendar by calendar, have tests of their own
    // (calendar_copy_test.cpp).
    if (d->own_full_copy) continue;
    const std::string table(d->table);
    const std::string manager(d->manager_class);
    SCOPED_TRACE(table);
    FakeRow first = AnyRecord(*d, 1), second = AnyRecord(*d, 2);
    auto count = [&] { return Rows("SELECT COUNT(*) FROM " + table)[0][0]; };
    auto texts = [](const tables::CopyTexts& t) {
      return "\"" + std::string(t.step_text) + "\",\"" + std::string(t.failure_text) + "\"";
    };

    // The full copy fails at its second element.
    erp_ = std::make_unique<erp::FakeComponentFactory>();
    ListRecords(*erp_, *d, {first, second});
    erp_->Script(manager).FailAtNextElement(2);
    EXPECT_EQ(Run(table, 1),
              (std::vector<std::string>{"started " + table, "error " + table + " -1"}));
    EXPECT_EQ(count(), Variant(0));
    EXPECT_TRUE(Contains(Log(table), texts(d->full_copy))) << Log(table);

    // The changed-data copy fails after its first change.
    erp_ = std::make_unique<erp::FakeComponentFactory>();
    ListRecords(*erp_, *d, {first, second});
    erp_->Script(manager)
        .SetChanges({{ChangeKind::kInserted, first}, {ChangeKind::kInserted, second}})
        .FailReaderAfter(1);
    std::filesystem::remove(logs() / (table + ".log"));
    EXPECT_EQ(Run(table, 2),
              (std::vector<std::string>{"started " + table, "error " + table + " -1"}));
    EXPECT_EQ(count(), Variant(0));
    EXPECT_EQ(Lutm(table), lutm_);
    EXPECT_TRUE(Contains(Log(table), texts(d->changed_copy))) << Log(table);

    // Inserted, then deleted, by keys that hold an apostrophe.
    erp_ = std::make_unique<erp::FakeComponentFactory>();
    ListRecords(*erp_, *d, {first, second});
    erp_->Script(manager).SetChanges(
        {{ChangeKind::kInserted, first}, {ChangeKind::kInserted, second}});
    EXPECT_EQ(Run(table, 2),
              (std::vector<std::string>{"started " + table, "complete " + table + " 2,0,0"}));
    EXPECT_EQ(count(), Variant(2));
    erp_->Script(manager).SetChanges({{ChangeKind::kDeleted, first}});
    EXPECT_EQ(Run(table, 2),
              (std::vector<std::string>{"started " + table, "complete " + table + " 0,0,1"}));
    EXPECT_EQ(count(), Variant(1));
    c_->Execute("DELETE FROM " + table + " WHERE 1=1");
  }
}

// The full copies' list calls and the changed-data copies' key parameters are passed as they
// are, though they differ: texts, doubles and whole numbers each as such.
TEST_P(TableCopiesTest, RangesArePassedAsTheyAre) {
  struct Case {
    const char* table;
    std::vector<Value> list;
    std::vector<std::vector<std::string>> parameters;  // field, from, to
  } cases[] = {
      {"tccom130", {"", std::string(12, 'Z'), 0.0, 99999.999}, {{"cadr", "", std::string(9, 'Z')}}},
      {"tsmdm105", {"", std::string(7, 'Z')}, {{"csar", "", std::string(9, 'Z')}}},
      {"tsclm024", {0.0, 99999.9999}, {{"sltt", "000.00", "999.99"}}},
      {"tssoc210",
       {"", std::string(9, 'Z'), 0, 9999},
       {{"orno", "", std::string(9, 'Z')}, {"acln", "0000", "9999"}}},
      {"tcccp001", {"", std::string(6, 'Z')}, {{"ract", "", std::string(6, 'Z')}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.table);
    const TableDescriptor& d = *tables::FindTableDescriptor(k.table);
    erp_ = std::make_unique<erp::FakeComponentFactory>();
    Run(k.table, 1);
    Run(k.table, 2);
    auto lists = erp_->CallsTo(std::string(d.manager_class), std::string(d.list.method));
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0].size(), k.list.size());
    for (std::size_t i = 0; i < k.list.size(); ++i) {
      // The kind matters: DebugString names it.
      EXPECT_EQ(DebugString(lists[0][i]), DebugString(k.list[i])) << "argument " << i;
    }
    ASSERT_EQ(erp_->audit_requests().size(), 1u);
    const auto& parameters = erp_->audit_requests()[0].parameters;
    ASSERT_EQ(parameters.size(), k.parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      EXPECT_EQ(parameters[i].field, k.parameters[i][0]);
      EXPECT_EQ(parameters[i].from, Value(k.parameters[i][1]));
      EXPECT_EQ(parameters[i].to, Value(k.parameters[i][2]));
    }
  }
}

// Periods and solution times are rounded to two decimals, halves to the even digit, by full
// and changed-data copies alike, whatever the locale's decimal separator.
TEST_P(TableCopiesTest, TwoDecimalsRoundHalvesToTheEvenDigit) {
  struct Case {
    double value;
    double rounded;
  } cases[] = {{1.125, 1.12}, {1.375, 1.38}, {2.675, 2.68}, {0.285, 0.28}, {4.0, 4.0}};
  const std::string manager = "ResponseTimes.ResponseTimesManager";
  for (bool comma : {false, true}) {
    SCOPED_TRACE(comma ? "decimal-comma locale" : "C locale");
    std::optional<qor::testing::ScopedCommaDecimalLocale> locale;
    if (comma) locale.emplace();
    std::vector<FakeRow> records;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      records.push_back({{"getResponseTime", "R" + std::to_string(i)},
                         {"getReactionPeriod", cases[i].value},
                         {"getSolutionStartPeriod", cases[i].value + 1},
                         {"getSolutionFinishPeriod", Value()}});
    }
    for (int method : {1, 2}) {
      erp_ = std::make_unique<erp::FakeComponentFactory>();
      c_->Execute("DELETE FROM tsclm020 WHERE 1=1");
      std::vector<erp::FakeChange> changes;
      for (const FakeRow& r : records) changes.push_back({ChangeKind::kInserted, r});
      erp_->Script(manager).OnList("List", records).SetChanges(changes);
      EXPECT_EQ(Run("tsclm020", method)[1], "complete tsclm020 5,0,0");
      auto rows = Rows("SELECT rctt, enst, sltn FROM tsclm020 ORDER BY crtc");
      ASSERT_EQ(rows.size(), std::size(cases));
      for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0], Variant(cases[i].rounded)) << cases[i].value << " method " << method;
        EXPECT_EQ(rows[i][1], Variant(cases[i].rounded + 1)) << cases[i].value;
        EXPECT_TRUE(rows[i][2].IsNull());
      }
    }
  }
}

// A priority time scale is found by its solution time rounded to two decimals, as a number: a
// deletion removes that row alone, an update finds it. The worker may be started with the
// table's name in another case and in a decimal-comma locale.
TEST_P(TableCopiesTest, PriorityTimeScalesAreKeyedByTheirRoundedNumber) {
  struct Case {
    const char* started_as;
    bool comma;
  } cases[] = {{"tsclm024", false}, {"TSCLM024", true}};
  const std::string manager = "PriorityTimeScale.PriorityTimeScaleManager";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.started_as);
    std::optional<qor::testing::ScopedCommaDecimalLocale> locale;
    if (k.comma) locale.emplace();
    erp_ = std::make_unique<erp::FakeComponentFactory>();
    c_->Execute("DELETE FROM tsclm024 WHERE 1=1");
    c_->Execute("INSERT INTO tsclm024 (sltt, dsca) VALUES (1.12, 'a'), (1.13, 'b'), (1.38, 'c')");
    erp_->Script(manager).SetChanges({
        {ChangeKind::kDeleted, {{"getSolutionTimeInMinutes", 1.125}, {"getdescription", "b"}}},
        {ChangeKind::kUpdated, {{"getSolutionTimeInMinutes", 1.375}, {"getdescription", "new"}}},
        {ChangeKind::kInserted, {{"getSolutionTimeInMinutes", 2.675}, {"getdescription", "d"}}},
    });
    std::string name = k.started_as;
    EXPECT_EQ(Run(name, 2),
              (std::vector<std::string>{"started " + name, "complete " + name + " 1,1,1"}));
    EXPECT_EQ(Rows("SELECT sltt, dsca FROM tsclm024 ORDER BY sltt"),
              (std::vector<std::vector<Variant>>{{1.13, "b"}, {1.38, "new"}, {2.68, "d"}}));
    // The period started at the table's lutm and moved it, in the table's one row.
    ASSERT_EQ(erp_->audit_requests().size(), 1u);
    EXPECT_EQ(*erp_->audit_requests()[0].from, erp::InstantOfLocal(lutm_.ToDateTime()));
    EXPECT_GT(Lutm("tsclm024").ToDateTime(), lutm_.ToDateTime());
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tstables")[0][0], Variant(1));
  }
}

// A deletion removes the rows that match the whole key, texts and numbers alike; a deleted
// order leaves its activities and engineers.
TEST_P(TableCopiesTest, DeletionsMatchTheWholeKey) {
  struct Case {
    const char* table;
    std::vector<std::string> stored;
    FakeRow deleted;
    std::vector<std::pair<std::string, std::vector<std::vector<Variant>>>> remaining;
  } cases[] = {
      {"tssoc210",
       {"INSERT INTO tssoc210 (orno, acln) VALUES ('SO1', 10), ('SO1', 20), ('SO2', 10)"},
       {{"getServiceOrder", "SO1"}, {"getActivityLineNumber", 10}},
       {{"SELECT orno, acln FROM tssoc210 ORDER BY orno, acln", {{"SO1", 20}, {"SO2", 10}}}}},
      {"tssoc205",
       {"INSERT INTO tssoc205 (orno, line) VALUES ('SO1', 1), ('SO1', 2), ('SO2', 1)"},
       {{"getServiceOrder", "SO1"}, {"getLineNumber", 1}},
       {{"SELECT orno, line FROM tssoc205 ORDER BY orno, line", {{"SO1", 2}, {"SO2", 1}}}}},
      {"tsspc200",
       {"INSERT INTO tsspc200 (ccfg, crac, aseq) VALUES ('C1', 'A1', 1), ('C1', 'A1', 2), "
        "('C1', 'A2', 1), ('C2', 'A1', 1)"},
       {{"getConfiguration", "C1"}, {"getActivity", "A1"}, {"getActivityNumber", 1}},
       {{"SELECT ccfg, crac, aseq FROM tsspc200 ORDER BY ccfg, crac, aseq",
         {{"C1", "A1", 2}, {"C1", "A2", 1}, {"C2", "A1", 1}}}}},
      {"tsmdm135",
       {"INSERT INTO tsmdm135 (emno, skll, cogr) VALUES ('E1', 'S1', 'G1'), ('E1', 'S1', 'G2'), "
        "('E1', 'S2', 'G1'), ('E2', 'S1', 'G1')"},
       {{"getserviceemployee", "E1"}, {"getSkill", "S1"}, {"getObjectGroup", "G1"}},
       {{"SELECT emno, skll, cogr FROM tsmdm135 ORDER BY emno, skll, cogr",
         {{"E1", "S1", "G2"}, {"E1", "S2", "G1"}, {"E2", "S1", "G1"}}}}},
      {"tssoc200",
       {"INSERT INTO tssoc200 (orno) VALUES ('SO1'), ('SO2')",
        "INSERT INTO tssoc210 (orno, acln) VALUES ('SO1', 10)",
        "INSERT INTO tssoc205 (orno, line) VALUES ('SO1', 1)"},
       {{"getServiceOrder", "SO1"}},
       {{"SELECT orno FROM tssoc200", {{"SO2"}}},
        {"SELECT orno, acln FROM tssoc210", {{"SO1", 10}}},
        {"SELECT orno, line FROM tssoc205", {{"SO1", 1}}}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.table);
    for (const char* t : {"tssoc200", "tssoc210", "tssoc205", "tsspc200", "tsmdm135"}) {
      c_->Execute("DELETE FROM " + std::string(t) + " WHERE 1=1");
    }
    for (const std::string& sql : k.stored) c_->Execute(sql);
    const TableDescriptor& d = *tables::FindTableDescriptor(k.table);
    erp_->Script(std::string(d.manager_class)).SetChanges({{ChangeKind::kDeleted, k.deleted}});
    std::string table = k.table;
    EXPECT_EQ(Run(table, 2),
              (std::vector<std::string>{"started " + table, "complete " + table + " 0,0,1"}));
    for (const auto& [sql, rows] : k.remaining) EXPECT_EQ(Rows(sql), rows) << sql;
  }
}

// Each date column is Null for the ERP's empty date (any day of January 1900) and filled
// otherwise, decided on its own.
TEST_P(TableCopiesTest, EachDateColumnIsNullOrFilledOnItsOwn) {
  const TableDescriptor& d = *tables::FindTableDescriptor("tssoc200");
  std::vector<const tables::ColumnMapping*> dates;
  for (const auto& c : d.fill_row.columns) {
    if (c.conversion == tables::Conversion::kDate) dates.push_back(&c);
  }
  ASSERT_EQ(dates.size(), 9u);
  std::string columns;
  for (const auto* c : dates) columns += (columns.empty() ? "" : ", ") + std::string(c->column);
  const Value empty_dates[] = {Value(erp::ObjectPtr(erp::JavaDate::ErpEmptyDate())),
                               erp::FakeDate(DateTime::FromCivil(1900, 1, 31, 23, 59, 59))};
  for (std::size_t empty = 0; empty < dates.size(); ++empty) {
    for (int method : {1, 2}) {
      SCOPED_TRACE(std::string(dates[empty]->column) + " method " + std::to_string(method));
      erp_ = std::make_unique<erp::FakeComponentFactory>();
      c_->Execute("DELETE FROM tssoc200 WHERE 1=1");
      FakeRow order = {{"getServiceOrder", "SO1"}};
      for (std::size_t i = 0; i < dates.size(); ++i) {
        order.emplace_back(dates[i]->getter,
                           i == empty ? empty_dates[i % 2] : erp::FakeDate(kFilledDate));
      }
      erp_->Script(std::string(d.manager_class))
          .OnList("listServiceOrders", {order})
          .SetChanges({{ChangeKind::kInserted, order}});
      EXPECT_EQ(Run("tssoc200", method)[1], "complete tssoc200 1,0,0");
      auto rows = Rows("SELECT " + columns + " FROM tssoc200");
      ASSERT_EQ(rows.size(), 1u);
      for (std::size_t i = 0; i < dates.size(); ++i) {
        EXPECT_EQ(rows[0][i], i == empty ? Variant() : Variant(kFilledDate)) << dates[i]->column;
      }
    }
  }
}

// A yes/no column holds 1 for exactly 1 and 0 for anything else.
TEST_P(TableCopiesTest, OnlyExactlyOneIsYes) {
  struct Case {
    Value blocked;
    int blyn;
  } cases[] = {{0, 0}, {1, 1}, {2, 0}, {1.4, 0}, {Value(), 0}};
  const std::string manager = "ServiceOrders.ServiceOrdersManager";
  std::vector<FakeRow> orders;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    orders.push_back({{"getServiceOrder", "SO" + std::to_string(i)},
                      {"getBlocked", cases[i].blocked},
                      {"getAppointment", cases[i].blocked}});
  }
  for (int method : {1, 2}) {
    SCOPED_TRACE(method);
    erp_ = std::make_unique<erp::FakeComponentFactory>();
    c_->Execute("DELETE FROM tssoc200 WHERE 1=1");
    std::vector<erp::FakeChange> changes;
    for (const FakeRow& o : orders) changes.push_back({ChangeKind::kInserted, o});
    ListRecords(*erp_, *tables::FindTableDescriptor("tssoc200"), orders);
    erp_->Script(manager).SetChanges(changes);
    EXPECT_EQ(Run("tssoc200", method)[1], "complete tssoc200 5,0,0") << Log("tssoc200");
    auto rows = Rows("SELECT blyn, appo, otim FROM tssoc200 ORDER BY orno");
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i], (std::vector<Variant>{cases[i].blyn, cases[i].blyn, 0}))
          << DebugString(cases[i].blocked);
    }
  }
}

// The city, written as "Name", reaches the column name whatever case the schema gives it; so
// does the engineer's line, written as "Line", which is also a key.
TEST_P(TableCopiesTest, ColumnsWrittenInAnotherCaseFindTheirColumn) {
  struct Case {
    const char* name;  // the columns as the schema declares them
    const char* line;
  } cases[] = {{"name", "line"}, {"\"NAME\"", "\"LINE\""}, {"\"Name\"", "\"Line\""}};
  const std::string addresses = "Addresses.AddressesManager";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    erp_ = std::make_unique<erp::FakeComponentFactory>();
    c_->Execute("DROP TABLE tccom130");
    c_->Execute(std::string("CREATE TABLE tccom130 (cadr varchar(12) NOT NULL PRIMARY KEY, ") +
                "nama varchar(35), namc varchar(35), hono varchar(10), " + k.name +
                " varchar(35), pstc varchar(10))");
    c_->Execute("DROP TABLE tssoc205");
    c_->Execute(std::string("CREATE TABLE tssoc205 (orno varchar(9) NOT NULL, ") + k.line +
                " integer NOT NULL, emno varchar(9), acln integer, PRIMARY KEY (orno, " + k.line +
                "))");
    FakeRow address = {{"getAddressCode", "A1"}, {"getCity", "Lyon"}};
    erp_->Script(addresses)
        .OnList("List", {address})
        .SetChanges({
            {ChangeKind::kUpdated, {{"getAddressCode", "A1"}, {"getCity", "Graz"}}},
            {ChangeKind::kInserted, {{"getAddressCode", "A2"}, {"getCity", "Gent"}}},
        });
    EXPECT_EQ(Run("tccom130", 1)[1], "complete tccom130 1,0,0");
    EXPECT_EQ(Rows("SELECT * FROM tccom130")[0][4], Variant("Lyon"));
    EXPECT_EQ(Run("tccom130", 2)[1], "complete tccom130 1,1,0");
    auto rows = Rows("SELECT * FROM tccom130 ORDER BY cadr");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][4], Variant("Graz"));
    EXPECT_EQ(rows[1][4], Variant("Gent"));

    // The engineers' line, here a key: written, found and deleted.
    const std::string engineers = "ServiceOrderEngineers.ServiceOrderEngineersManager";
    FakeRow engineer = {
        {"getServiceOrder", "SO1"}, {"getLineNumber", 3}, {"getServiceEngineer", "E1"}};
    FakeRow reassigned = {
        {"getServiceOrder", "SO1"}, {"getLineNumber", 3}, {"getServiceEngineer", "E2"}};
    erp_->Script(engineers)
        .OnList("List", {engineer})
        .SetChanges({{ChangeKind::kUpdated, reassigned}});
    EXPECT_EQ(Run("tssoc205", 1)[1], "complete tssoc205 1,0,0") << Log("tssoc205");
    EXPECT_EQ(Run("tssoc205", 2)[1], "complete tssoc205 0,1,0");
    EXPECT_EQ(Rows("SELECT * FROM tssoc205"),
              (std::vector<std::vector<Variant>>{{"SO1", 3, "E2", Variant()}}));
    erp_->Script(engineers).SetChanges({{ChangeKind::kDeleted, engineer}});
    EXPECT_EQ(Run("tssoc205", 2)[1], "complete tssoc205 0,0,1");
    EXPECT_TRUE(Rows("SELECT * FROM tssoc205").empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, TableCopiesTest,
                         ::testing::ValuesIn(qor::testing::AllBackends()),
                         [](const auto& info) { return qor::testing::BackendName(info.param); });

}  // namespace
}  // namespace qor::worker
