/*
 * Tests the ERP catalogue against itself and against the local schema. The shipped description
 * must have seventeen tables and pass CheckCatalogue, and CheckCatalogue must report each of
 * several breaks made to a copy of one table's description. The table, manager and object lookups,
 * and a table's getter, field and list lookups, must ignore case. Every field must fit the local
 * Postgres column it maps to, and the mapped key fields must be exactly the local primary key.
 * LocalColumn and IsIntegerType serve only that last test; LocalColumn holds the few field codes
 * whose local column has another name.
 */
#include "erp/catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "common/text.h"
#include "testing/test_env.h"

namespace qor::erp {
namespace {

TEST(CatalogueTest, HoldsTogether) {
  const auto& tables = ErpCatalogue();
  EXPECT_EQ(tables.size(), 17u);
  std::vector<std::string> problems = CheckCatalogue(tables);
  // Each problem becomes its own failure, so a broken catalogue reports all its problems at once
  // rather than only a count.
  for (const std::string& p : problems) ADD_FAILURE() << p;
}

TEST(CatalogueTest, CheckFindsBrokenDescriptions) {
  // Each case breaks one thing in a copy of a real description.
  struct Case {
    const char* name;
    // Changes the copy in place; the copy is then checked alone.
    void (*breaks)(TableDef&);
    // A piece of text expected in the first problem reported for that break.
    const char* mentions;
  };
  const Case cases[] = {
      {"key without field", [](TableDef& t) { t.keys.push_back("zzzz"); }, "key 'zzzz'"},
      {"getter of no field",
       [](TableDef& t) {
         // The getter reads the field code "none", which the table does not have.
         t.getters.push_back({"getNothing", "none"});
       },
       "getNothing"},
      {"getter twice", [](TableDef& t) { t.getters.push_back(t.getters.front()); }, "twice"},
      {"bound of no field", [](TableDef& t) { t.lists.front().bounds.push_back("qqqq"); }, "qqqq"},
      {"text without length", [](TableDef& t) { t.fields.front().length = 0; }, "length"},
      {"key without getter",
       [](TableDef& t) {
         // Drops every getter that reads the first key field, so that key is left without a
         // getter.
         std::erase_if(t.getters, [&](const GetterDef& g) { return g.field == t.keys.front(); });
       },
       "has no getter"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so the breaks never add up across cases.
    std::vector<TableDef> tables = {*FindTable("tsmdm030")};
    c.breaks(tables.front());
    std::vector<std::string> problems = CheckCatalogue(tables);
    // ASSERT ends the test here, because problems.front() below needs a non-empty list.
    ASSERT_FALSE(problems.empty()) << c.name;
    EXPECT_NE(problems.front().find(c.mentions), std::string::npos)
        << c.name << ": " << problems.front();
  }
  // The same table twice must be reported as a name used twice.
  std::vector<TableDef> twice = {*FindTable("tsmdm030"), *FindTable("tsmdm030")};
  EXPECT_FALSE(CheckCatalogue(twice).empty());
}

TEST(CatalogueTest, LooksUpWithoutRegardToCase) {
  struct Case {
    const TableDef* found;
    const char* table;
  };
  // The names come in lower, upper and mixed case, so each lookup is shown to ignore case.
  const Case cases[] = {
      {FindTable("TSMDM030"), "tsmdm030"},
      {FindTableByManager("servicetypes.servicetypesmanager"), "tsmdm030"},
      {FindTableByObject("CALENDARS.ACTUALCALENDAR"), "tcccp030"},
      {FindTableByManager("Calendars.CalendarManager"), "tcccp030"},
      {FindTableByObject("ServiceOrders.ServiceOrders"), "tssoc200"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.found, nullptr) << c.table;
    EXPECT_EQ(c.found->table, c.table);
  }
  EXPECT_EQ(FindTable("tsmdm999"), nullptr);
  // A class identifier that is not the manager's identifier finds nothing: the lookup matches
  // whole identifiers only.
  EXPECT_EQ(FindTableByManager("ServiceTypes.ServiceTypes"), nullptr);
  const TableDef& orders = *FindTable("tssoc200");
  // A getter name in capitals gives the same field index as the field code it reads.
  EXPECT_EQ(orders.GetterField("GETSERVICEORDER"), orders.FieldIndex("orno"));
  EXPECT_EQ(orders.GetterField("getNothing"), std::nullopt);
  EXPECT_NE(orders.FindList("LISTSERVICEORDERS"), nullptr);
}

// The local column that holds an ERP field, where the names differ; fields that no local
// table holds map to "".
std::string LocalColumn(const TableDef& t, const std::string& code) {
  // Keyed by table and field code; the value "" means no local column, and the test then skips the
  // field.
  static const std::map<std::pair<std::string, std::string>, std::string> kRenamed = {
      {{"tsmdm030", "proc"}, "prod"},
      {{"tsmdm140", "user"}, "ouser"},
      {{"tsmdm140", "mopd"}, "mpod"},
      {{"tccom130", "dist"}, ""},
  };
  auto it = kRenamed.find({t.table, code});
  if (it != kRenamed.end()) return it->second;
  // Outside the table above, "desc" maps to "dsca" in every table and any other code keeps its
  // name; for example "tsmdm030"/"proc" gives "prod" and "tsmdm030"/"desc" gives "dsca".
  return code == "desc" ? "dsca" : code;
}

using localdb::ColumnType;

bool IsIntegerType(ColumnType t) {
  return t == ColumnType::kSmallInt || t == ColumnType::kInteger || t == ColumnType::kBigInt;
}

// The copies store every getter's value unchanged: each field must fit its local column.
TEST(CatalogueTest, FieldsFitTheLocalSchema) {
  // Needs a Postgres test database to read the local tables' columns and keys.
  qor::testing::TestDatabase db(qor::testing::Backend::kPostgres);
  auto connection = db.Connect();
  for (const TableDef& t : ErpCatalogue()) {
    const auto& columns = connection->TableColumns(t.table);
    std::set<std::string> local_keys;
    // Lower-cased before they are compared with the mapped key columns.
    for (const std::string& k : connection->PrimaryKey(t.table)) local_keys.insert(ToLower(k));
    std::set<std::string> mapped_keys;
    for (std::size_t i = 0; i < t.fields.size(); ++i) {
      const FieldDef& f = t.fields[i];
      std::string local = LocalColumn(t, f.code);
      // A field with no local column is neither checked nor counted among the keys.
      if (local.empty()) continue;
      if (t.IsKey(i)) mapped_keys.insert(local);
      auto c = std::find_if(columns.begin(), columns.end(), [&](const localdb::ColumnInfo& ci) {
        return EqualsIgnoreCase(ci.name, local);
      });
      // ASSERT, because `c` is dereferenced below.
      ASSERT_NE(c, columns.end()) << t.table << "." << f.code << " has no local column " << local;
      std::string where = t.table + "." + f.code + " -> " + local;
      switch (f.type) {
        case FieldType::kText:
          EXPECT_TRUE(c->IsText()) << where;
          // The local limit must be at least the ERP's length, so that no text value is cut.
          EXPECT_LE(static_cast<std::size_t>(f.length), c->TextLimit()) << where;
          break;
        case FieldType::kSmallInt:
        case FieldType::kInteger:
        case FieldType::kHhmm:
          EXPECT_TRUE(IsIntegerType(c->type)) << where << " type " << c->driver_type;
          // A 16-bit local column may hold only kSmallInt fields: kInteger and kHhmm values need a
          // wider column.
          if (c->type == ColumnType::kSmallInt) {
            EXPECT_EQ(f.type, FieldType::kSmallInt) << where;
          }
          break;
        case FieldType::kDouble:
          EXPECT_TRUE(c->type == ColumnType::kDouble || c->type == ColumnType::kDecimal)
              << where << " type " << c->driver_type;
          break;
        case FieldType::kDateTime:
        case FieldType::kDate:
          // Both date kinds need a date-time column, because a kDate getter gives the date-time at
          // midnight.
          EXPECT_TRUE(c->type == ColumnType::kDateTime) << where << " type " << c->driver_type;
          break;
      }
    }
    // The ERP's key is the local table's key: the changed-data copy finds rows by it.
    EXPECT_EQ(mapped_keys, local_keys) << t.table;
  }
}

}  // namespace
}  // namespace qor::erp
