// The tables whose changed-data copy lists a changed record again (relist.h): service centres
// and service employees always, service orders when new or resold. A scripted ERP, the real
// local databases.
#include <gtest/gtest.h>

#include "common/text.h"
#include "erp/java_date.h"
#include "testing/copy_job_fixture.h"
#include "worker/tables/table_catalogue.h"
#include "worker/tables/table_descriptor.h"

namespace qor::worker {
namespace {

using erp::ChangeKind;
using erp::FakeRow;
using erp::Value;

using RelistCopyTest = CopyJobTest;

// The row with some getters' values replaced or, given Null, left out.
FakeRow With(FakeRow row, const FakeRow& changes) {
  // Not a structured binding: clang 14 (the sanitized build) cannot capture one.
  for (const auto& change : changes) {
    // Erasing every entry for the getter before appending means a replaced value moves to the end
    // of the row rather than keeping its place. For example, With(centre, {{"getdescription",
    // Value()}, {"getWarehouse", "W-current"}}) drops the description and ends the row with
    // getWarehouse "W-current".
    const auto& getter = change.first;
    std::erase_if(row, [&](const auto& g) { return g.first == getter; });
    // A Null change only erases, which is how each `current` row comes to lack the listed-only
    // getters.
    if (!change.second.IsNull()) row.emplace_back(getter, change.second);
  }
  return row;
}

// The getter's value in a row; Null when the row leaves it out.
Variant ValueOf(const FakeRow& row, std::string_view getter) {
  // The first match wins; rows built through With hold each getter once, since it erases before it
  // appends.
  for (const auto& [g, value] : row) {
    if (g == getter) return value.variant();
  }
  // A default Variant is Null, the value expected for a column that nothing wrote.
  return Variant();
}

// Maps a local column to the getter that fills it through the descriptor's fill_row columns,
// comparing names case-insensitively; an unknown column fails the test but still returns an empty
// name so the caller goes on.
std::string_view GetterOf(const tables::TableDescriptor& d, std::string_view column) {
  for (const auto& c : d.fill_row.columns) {
    if (EqualsIgnoreCase(c.column, column)) return c.getter;
  }
  ADD_FAILURE() << "no column " << column;
  return "";
}

// A table whose listed-only columns come from a listed element only.
struct ListedTable {
  // Looked up in the table catalogue for its descriptor, whose manager class is the one the fake
  // ERP scripts.
  const char* table;
  FakeRow element;  // what the manager's list gives
  // What the trail's current object gives: the element without the listed-only getters, and
  // another value of `other`.
  FakeRow current;
  // A column that both element and current fill, with different values, so the stored row shows
  // which of the two the copy used.
  const char* other;
  // Local column names, not getters; GetterOf turns each into the getter that fills it.
  std::vector<const char*> listed_only;
  const char* insert_stored;    // the stored row, with "stored" listed-only values
  std::vector<Variant> stored;  // those values, in the order of listed_only
  // The arguments that the single List call must carry in a changed-data copy; a full copy's call
  // is not checked against them.
  std::vector<Value> relist_args;
};

// In tsmdm100 only dsca is listed-only; in tsmdm140 dsca, cwoc and ccal are; in both, `current`
// also gives the `other` column's getter another value than the element does.
std::vector<ListedTable> ListedTables() {
  const FakeRow centre = {{"getServiceCentersCode", "SC1"}, {"getdescription", "Listed centre"},
                          {"getServiceCenterType", 1},      {"getMainServiceCenter", "SC0"},
                          {"getWarehouse", "W1"},           {"getLaborRate", "L1"},
                          {"getFieldOfSupport", 2},         {"getSalesRepresentative", "R1"}};
  const FakeRow employee = {{"getserviceemployee", "E1"},
                            {"getServiceEmployeeName", "Listed name"},
                            {"getServiceCenter", "SC1"},
                            {"getCalendarCode", "CAL1"},
                            {"getForeman", "E0"},
                            {"getServiceArea", "SA1"},
                            {"getServiceCar", "CAR1"},
                            {"getLoginCode", "u1"},
                            {"getMaximumOvertimePerDay", 1.5}};
  // Nine 'Z' characters, taken with the empty strings as part of tsmdm140's expected List
  // arguments.
  const std::string z9(9, 'Z');
  return {
      {"tsmdm100",
       centre,
       With(centre, {{"getdescription", Value()}, {"getWarehouse", "W-current"}}),
       "cwar",
       {"dsca"},
       "INSERT INTO tsmdm100 (cwoc, dsca, cwar) VALUES ('SC1', 'Stored centre', 'W0')",
       {"Stored centre"},
       {"SC1", "SC1"}},
      {"tsmdm140",
       employee,
       With(employee, {{"getServiceEmployeeName", Value()},
                       {"getServiceCenter", Value()},
                       {"getCalendarCode", Value()},
                       {"getServiceCar", "CAR2"}}),
       "ccar",
       {"dsca", "cwoc", "ccal"},
       "INSERT INTO tsmdm140 (emno, dsca, cwoc, ccal, ccar) "
       "VALUES ('E1', 'Stored name', 'SC9', 'CAL9', 'CAR0')",
       {"Stored name", "SC9", "CAL9"},
       {"E1", "E1", "", z9, "", z9}},
  };
}

// A full copy writes the listed-only columns of every row; a changed-data copy writes them
// from the element that the second list call returns, and otherwise keeps them.
TEST_P(RelistCopyTest, ListedOnlyColumnsComeFromAListedElementOnly) {
  struct Case {
    const char* why;
    int method;
    bool stored;  // the local table holds the record before the copy
    bool listed;  // the list returns the record
  } cases[] = {
      {"full copy", 1, false, true},
      {"new record, listed again", 2, false, true},
      {"new record that the list does not return", 2, false, false},
      {"stored record, listed again", 2, true, true},
      {"stored record that the list does not return", 2, true, false},
  };
  // Each case gets a new fake ERP and an emptied local table, so no case sees the calls or rows of
  // the one before.
  for (const ListedTable& t : ListedTables()) {
    const tables::TableDescriptor& d = *tables::FindTableDescriptor(t.table);
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(t.table) + ": " + k.why);
      erp_ = std::make_unique<erp::FakeComponentFactory>();
      c_->Execute("DELETE FROM " + std::string(t.table) + " WHERE 1=1");
      if (k.stored) c_->Execute(t.insert_stored);
      erp::FakeClassScript& script = erp_->Script(std::string(d.manager_class));
      // The script tells a full list from a relist by its first argument: an empty one always gets
      // the element, any other gets it only when the case lists the record. A changed-data case
      // with listed false thus gets an empty list and must fall back to the current object.
      script.OnListCall("List", [&](std::span<const Value> args) {
        bool full_list = args[0] == Value("");
        return std::optional<std::vector<FakeRow>>(
            full_list || k.listed ? std::vector<FakeRow>{t.element} : std::vector<FakeRow>{});
      });
      // The change kind follows the stored flag, so a stored record arrives as an update and a new
      // one as an insert.
      script.SetChanges({{k.stored ? ChangeKind::kUpdated : ChangeKind::kInserted, t.current}});

      // A new record raises the first count and a stored one the second, matching the change kind
      // scripted above.
      std::string counts = k.stored ? "0,1,0" : "1,0,0";
      EXPECT_EQ(Run(t.table, k.method),
                (std::vector<std::string>{"started " + std::string(t.table),
                                          "complete " + std::string(t.table) + " " + counts}))
          << Log(t.table);
      // Every case makes exactly one List call, the full copy's list or the changed-data copy's
      // relist.
      auto lists = erp_->CallsTo(std::string(d.manager_class), "List");
      ASSERT_EQ(lists.size(), 1u);
      if (k.method == 2) {
        EXPECT_EQ(lists[0], t.relist_args);
      }

      // With method 1 listed is always true, so the full copy expects the element as the row's
      // source.
      const FakeRow& source = k.listed ? t.element : t.current;
      std::string columns = t.other;
      for (const char* c : t.listed_only) columns += std::string(", ") + c;
      auto rows = Rows("SELECT " + columns + " FROM " + t.table);
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0][0], ValueOf(source, GetterOf(d, t.other))) << "the row's source";
      for (std::size_t i = 0; i < t.listed_only.size(); ++i) {
        // Listed values come from the element; unlisted, a stored row keeps its stored value and a
        // new row stays Null. For tsmdm140, stored but not listed: dsca 'Stored name', cwoc 'SC9',
        // ccal 'CAL9', while ccar becomes 'CAR2' from current.
        Variant expected = k.listed   ? ValueOf(t.element, GetterOf(d, t.listed_only[i]))
                           : k.stored ? t.stored[i]
                                      : Variant();
        EXPECT_EQ(rows[0][i + 1], expected) << t.listed_only[i];
      }
    }
  }
}

// An order with every getter; its dates are filled.
FakeRow Order(const std::string& orno, const Value& ofbp, const std::string& name,
              const std::string& ccfg) {
  // One fixed date fills every date getter, so the listed and current orders differ only in
  // number, partner, name and configuration.
  Value date = erp::FakeDate(DateTime::FromCivil(2026, 2, 3, 4, 5, 6));
  return {{"getServiceOrder", orno},
          {"getConfiguration", ccfg},
          {"getSoldToBusinessPartner", ofbp},
          {"getSoldToBusinessPartnerName", name},
          {"getLocationAddress", "ADR1"},
          {"getProject", "PRJ1"},
          {"getOrderDate", date},
          {"getOrderStatus", 2},
          {"getServiceCenter", "SC1"},
          {"getServiceArea", "SA1"},
          {"getServiceEngineer", "E1"},
          {"getBlocked", 2},
          {"getInterrupted", 2},
          {"getInterruptionReason", "IR1"},
          {"getOrderDuration", 1.5},
          {"getTravelDuration", 0.5},
          {"getPlannedStartTime", date},
          {"getPlannedFinishTime", date},
          {"getPlannedEarliestStartTime", date},
          {"getPlannedLatestFinishTime", date},
          {"getOvertime", 2},
          {"getAppointment", 1},
          {"getRescheduleWithDetailSRP", 2},
          {"getActualTravelStartTime", date},
          {"getExecutionStartTime", date},
          {"getExecutionFinishTime", date},
          {"getServiceContract", "CON1"},
          {"getServiceOrderQuotation", "QU1"},
          {"getShipToBusinessPartner", "BP9"},
          {"getEmergencyOrder", 2},
          {"getPageFrequency", 15},
          {"getDispatchTime", date}};
}

// A changed service order is listed again only when it is new or its sold-to partner changed;
// then the listed element writes the whole row, the partner's name included.
TEST_P(RelistCopyTest, ServiceOrdersAreListedAgainWhenNewOrResold) {
  const std::string manager = "ServiceOrders.ServiceOrdersManager";
  struct Case {
    const char* why;
    bool stored;
    Variant stored_ofbp;
    Value current_ofbp;
    bool list_returns;
    bool listed_again;
  } cases[] = {
      {"a new order", false, Variant(), "BP1", true, true},
      {"a new order that the list does not return", false, Variant(), "BP1", false, true},
      {"the same partner", true, "BP1", "BP1", true, false},
      {"another partner", true, "BP1", "BP2", true, true},
      {"another partner, the order not returned", true, "BP1", "BP2", false, true},
      {"a partner that differs only in case", true, "bp1", "BP1", true, true},
      {"a stored order without a partner", true, Variant(), "BP2", true, false},
      {"a current object without a partner", true, "BP1", Value(), true, false},
  };
  // Each case empties tssoc200 and starts a new fake ERP, so the recorded calls belong to that
  // case alone.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.why);
    erp_ = std::make_unique<erp::FakeComponentFactory>();
    c_->Execute("DELETE FROM tssoc200 WHERE 1=1");
    // The partner is bound as a parameter, so a case's Null partner is stored as Null.
    if (k.stored) {
      c_->Execute(
          "INSERT INTO tssoc200 (orno, ccfg, ofbp, stna) VALUES ('SO1', 'CFG0', ?, "
          "'Stored name')",
          {k.stored_ofbp});
    }
    // Listed and current differ in configuration and partner, so ccfg and ofbp show which object
    // wrote the row.
    FakeRow listed = Order("SO1", "BP-listed", "Listed name", "CFGL");
    // The current object lacks the partner name, so stna can come only from a listed element or
    // stay as stored.
    FakeRow current =
        With(Order("SO1", k.current_ofbp, "", "CFGC"), {{"getSoldToBusinessPartnerName", Value()}});
    erp_->Script(manager)
        .OnList("listServiceOrders",
                k.list_returns ? std::vector<FakeRow>{listed} : std::vector<FakeRow>{})
        .SetChanges({{k.stored ? ChangeKind::kUpdated : ChangeKind::kInserted, current}});

    EXPECT_EQ(Run("tssoc200", 2),
              (std::vector<std::string>{"started tssoc200", k.stored ? "complete tssoc200 0,1,0"
                                                                     : "complete tssoc200 1,0,0"}));
    auto lists = erp_->CallsTo(manager, "listServiceOrders");
    // A relist is expected for a new order, or for a stored one whose non-null partner differs, a
    // difference in case alone included; a Null partner on either side means no relist.
    if (k.listed_again) {
      EXPECT_EQ(lists, (std::vector<std::vector<Value>>{{"SO1", "SO1"}}));
    } else {
      EXPECT_TRUE(lists.empty()) << "the manager is not asked";
    }
    // A relist that returns nothing falls back to the current object, as if there had been no
    // relist.
    bool from_element = k.listed_again && k.list_returns;
    Variant stna = from_element ? Variant("Listed name")
                   : k.stored   ? Variant("Stored name")
                                : Variant();
    Variant ofbp = from_element ? Variant("BP-listed") : k.current_ofbp.variant();
    EXPECT_EQ(
        Rows("SELECT ccfg, ofbp, stna, minu FROM tssoc200"),
        (std::vector<std::vector<Variant>>{{from_element ? "CFGL" : "CFGC", ofbp, stna, 15}}));
  }
}

// Each test runs once per backend that AllBackends gives, named by BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, RelistCopyTest, ::testing::ValuesIn(qor::testing::AllBackends()),
                         [](const auto& info) { return qor::testing::BackendName(info.param); });

}  // namespace
}  // namespace qor::worker
