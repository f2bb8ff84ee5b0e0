// The full and the changed-data copy, driven by the service type and configuration tables,
// against a scripted ERP and the real local databases.
#include "worker/copy_procedures.h"

#include <gtest/gtest.h>

#include "erp/java_date.h"
#include "testing/copy_job_fixture.h"
#include "worker/tables/table_catalogue.h"

namespace qor::worker {
namespace {

using erp::ChangeKind;
using erp::FakeChange;
using erp::FakeComponentFactory;
using erp::FakeRow;

// The ERP classes whose scripts answer the tsmdm030 copies (kTypes) and the tscfg200 copies
// (kObjects) in these tests.
constexpr const char* kTypes = "ServiceTypes.ServiceTypesManager";
constexpr const char* kObjects = "ServiceObjects.ServiceObjectsManager";

// Seconds since 1970 of a local date-time, as the ERP's instants count.
std::int64_t Instant(const DateTime& local) { return erp::InstantOfLocal(local); }

FakeRow ServiceType(const std::string& code, const std::string& description) {
  return {{"getServiceType", code},
          {"getServiceTypeDescription", description},
          {"getServiceProcedure", "P1"},
          {"getavailabilityType", "AV"}};
}

// A service-object element. Its first three getters (configuration, object, number) are the key:
// the deleted changes below carry only those three, and rows are matched and ordered by ccfg,
// crob, oseq.
FakeRow ServiceObject(const std::string& cfg, const std::string& object, int number,
                      const std::string& description) {
  return {
      {"getConfiguration", cfg},       {"getServiceObject", object}, {"getObjectNumber", number},
      {"getdescription", description}, {"getObjectGroup", "G"},      {"getUsageClass", "U"},
      {"getManufacturedBy", "M"},      {"getCalendar", "CAL1"},      {"getLocationAddress", "A1"}};
}

using CopyProceduresTest = CopyJobTest;

// Method 1 drives the full copy. It drops the pre-inserted OLD row, so exactly the three listed
// rows remain.
TEST_P(CopyProceduresTest, FullCopyReplacesTheRowsAndStampsTheStart) {
  c_->Execute("INSERT INTO tsmdm030 (cstp, dsca) VALUES ('OLD', 'gone after the copy')");
  erp_->Script(kTypes).OnList(
      "List", {ServiceType("A", "first"), ServiceType("B", "second"), ServiceType("C", "third")});
  DateTime now = DateTime::Now();
  qor::testing::ScopedClock clock(now);
  // The clock is pinned to `now`, so lutm and the log's date line can be compared exactly rather
  // than within a tolerance.
  EXPECT_EQ(Run("tsmdm030", 1),
            (std::vector<std::string>{"started tsmdm030", "complete tsmdm030 3,0,0"}));
  auto rows = Rows("SELECT cstp, dsca, prod, ract FROM tsmdm030 ORDER BY cstp");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<Variant>{"A", "first", "P1", "AV"}));
  EXPECT_EQ(rows[2][1], Variant("third"));
  EXPECT_EQ(Lutm("tsmdm030"), Variant(now)) << "the copy's start, to the second";
  EXPECT_EQ(Log("tsmdm030"), "\"Date-Time :" + now.FormatDate() + " : " + now.FormatTime() +
                                 "\"\r\n\"Table : tsmdm030 - 3 records Inserted\"\r\n");
  // The manager is listed once with the two arguments shown, initialized once and closed once, so
  // one copy opens and releases one ERP session.
  EXPECT_EQ(erp_->CallsTo(kTypes, "List"), (std::vector<std::vector<erp::Value>>{{"", "ZZZ"}}));
  EXPECT_EQ(erp_->CallsTo(kTypes, "initialize"),
            (std::vector<std::vector<erp::Value>>{{"cn=erp1, o=acme"}}));
  EXPECT_EQ(erp_->CallsTo(kTypes, "Close").size(), 1u);
}

// Two runs over one table tell the two empty cases apart. A list call that returns nothing stops
// the copy early. An empty list still completes the copy.
TEST_P(CopyProceduresTest, FullCopyOfNothingOrOfAnEmptyList) {
  c_->Execute("INSERT INTO tsmdm030 (cstp) VALUES ('OLD')");
  // The list gives nothing: nothing is touched and nothing logged.
  erp_->Script(kTypes).ListReturnsNothing("List");
  EXPECT_EQ(Run("tsmdm030", 1),
            (std::vector<std::string>{"started tsmdm030", "complete tsmdm030 0,0,0"}));
  EXPECT_EQ(Rows("SELECT cstp FROM tsmdm030").size(), 1u);
  // lutm_ is the fixture's stamp from before the run, so equality means the early stop wrote no
  // stamp.
  EXPECT_EQ(Lutm("tsmdm030"), lutm_);
  EXPECT_FALSE(std::filesystem::exists(logs() / "tsmdm030.log"));
  // An empty list: the old rows stay, lutm is stamped, 0 records are logged.
  erp_->Script(kTypes).OnList("List", {});
  EXPECT_EQ(Run("tsmdm030", 1),
            (std::vector<std::string>{"started tsmdm030", "complete tsmdm030 0,0,0"}));
  EXPECT_EQ(Rows("SELECT cstp FROM tsmdm030").size(), 1u);
  // Here the stamp changed although no row did: the empty list still ends in the table load that
  // stamps lutm and writes a log entry.
  EXPECT_NE(Lutm("tsmdm030"), lutm_);
  EXPECT_EQ(WithoutDates(Log("tsmdm030")), "<date>\"Table : tsmdm030 - 0 records Inserted\"\r\n");
}

// A full copy that fails half-way leaves the table with exactly its old rows and lutm as it was.
TEST_P(CopyProceduresTest, FailedFullCopyKeepsTheOldRows) {
  // Each case breaks the ERP read at a different point, one while reading a getter and one while
  // stepping to the next element. Both cases must end in the same rollback.
  struct Case {
    const char* name;
    std::function<void(erp::FakeClassScript&)> fault;
  } cases[] = {
      {"the second element's getter",
       [](auto& s) { s.FailAtGetter("getServiceTypeDescription", 2); }},
      {"the second element", [](auto& s) { s.FailAtNextElement(2); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh fake factory, a reset table and a removed log give each case clean call counts and
    // scripts. The log search then finds only this case's failure.
    erp_ = std::make_unique<FakeComponentFactory>();
    c_->Execute("DELETE FROM tsmdm030 WHERE 1=1");
    c_->Execute("INSERT INTO tsmdm030 (cstp, dsca) VALUES ('OLD', 'kept')");
    std::filesystem::remove(logs() / "tsmdm030.log");
    erp::FakeClassScript& script = erp_->Script(kTypes);
    script.OnList("List", {ServiceType("A", "a"), ServiceType("B", "b"), ServiceType("C", "c")});
    k.fault(script);
    EXPECT_EQ(Run("tsmdm030", 1),
              (std::vector<std::string>{"started tsmdm030", "error tsmdm030 -1"}));
    EXPECT_EQ(Rows("SELECT cstp, dsca FROM tsmdm030"),
              (std::vector<std::vector<Variant>>{{"OLD", "kept"}}));
    EXPECT_EQ(Lutm("tsmdm030"), lutm_);
    std::string log = Log("tsmdm030");
    EXPECT_NE(
        log.find(
            "\"Copy Service Types\",\" Copy of Service Types from Tarvik to Local DB failed\""),
        std::string::npos)
        << log;
    EXPECT_EQ(erp_->CallsTo(kTypes, "Close").size(), 1u) << "the manager is closed on failure";
    // in_use is back to 0, so the failed job still released its claim on the table.
    EXPECT_EQ(Rows("SELECT in_use FROM tstables WHERE tablename = 'tsmdm030'")[0][0], Variant(0));
  }
}

// The counts come from what the local table holds, not from the kind the ERP reports. The update
// of CFG3 (absent locally) counts as an insert. The insert of CFG2 (already stored) counts as an
// update, next to the update of CFG1/5. Both deletes count, including NONE, which matched no row.
// That gives 1,2,2.
TEST_P(CopyProceduresTest, ChangedCopyAppliesChangesAndCountsByTheLocalTable) {
  c_->Execute(
      "INSERT INTO tscfg200 (ccfg, crob, oseq, dsca) VALUES "
      "('CFG1', 'OBJ', 5, 'old'), ('CFG1', 'OBJ', 6, 'keep'), ('CFG2', 'X', 1, 'x')");
  erp_->Script(kObjects).SetChanges({
      {ChangeKind::kUpdated, ServiceObject("CFG1", "OBJ", 5, "updated")},
      {ChangeKind::kInserted, ServiceObject("CFG2", "X", 1, "inserted but stored")},
      {ChangeKind::kUpdated, ServiceObject("CFG3", "NEW", 2, "updated but new")},
      {ChangeKind::kDeleted,
       {{"getConfiguration", "CFG1"}, {"getServiceObject", "OBJ"}, {"getObjectNumber", 6}}},
      {ChangeKind::kDeleted,
       {{"getConfiguration", "NONE"}, {"getServiceObject", "NONE"}, {"getObjectNumber", 1}}},
  });
  EXPECT_EQ(Run("tscfg200", 2),
            (std::vector<std::string>{"started tscfg200", "complete tscfg200 1,2,2"}));
  EXPECT_EQ(Rows("SELECT ccfg, crob, oseq, dsca FROM tscfg200 ORDER BY ccfg, oseq"),
            (std::vector<std::vector<Variant>>{{"CFG1", "OBJ", 5, "updated"},
                                               {"CFG2", "X", 1, "inserted but stored"},
                                               {"CFG3", "NEW", 2, "updated but new"}}));
  EXPECT_EQ(WithoutDates(Log("tscfg200")),
            "<date>\"Table : tscfg200 - 1 records Inserted\"\r\n"
            "\"Table : tscfg200 - 2 records Updated\"\r\n"
            "\"Table : tscfg200 - 2 records Deleted\"\r\n");
  // The criteria: the three key parameters in order, then the output fields.
  ASSERT_EQ(erp_->audit_requests().size(), 1u);
  const erp::AuditRequest& request = erp_->audit_requests()[0];
  ASSERT_EQ(request.parameters.size(), 3u);
  EXPECT_EQ(request.parameters[0].field, "ccfg");
  // These checks pin the bounds that the audit request carries for the key ranges: the upper bound
  // of the second parameter and the lower bound of the third.
  EXPECT_EQ(request.parameters[1].to, erp::Value(std::string(50, 'Z')));
  EXPECT_EQ(request.parameters[2].from, erp::Value("0000"));
  EXPECT_EQ(request.output_fields,
            (std::vector<std::string>{"desc", "cogr", "cusc", "manu", "ccal", "cdel"}));
}

TEST_P(CopyProceduresTest, ChangedPeriodStartsExactlyAtTheLastUpdate) {
  struct Case {
    Variant lutm;
    const char* why;
  } cases[] = {
      {DateTime::FromCivil(2024, 2, 29, 10, 11, 12), "a leap day read in a year without one"},
      {DateTime::FromCivil(2025, 1, 31, 23, 59, 59), "the 31st, before a shorter month"},
      {DateTime::FromCivil(2026, 12, 11, 0, 0, 1), "one second after midnight"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.why);
    // Setting lutm_ makes the fixture's stamp for the table this case's value before the changed
    // copy (method 2) runs.
    lutm_ = k.lutm;
    erp_->Script(kTypes).SetChanges({});
    DateTime before = DateTime::Now();
    EXPECT_EQ(Run("tsmdm030", 2),
              (std::vector<std::string>{"started tsmdm030", "complete tsmdm030 0,0,0"}));
    const erp::AuditRequest& request = erp_->audit_requests().back();
    ASSERT_TRUE(request.from.has_value());
    // The period must start at exactly the stored instant, even on the calendar edges each case
    // names.
    EXPECT_EQ(*request.from, Instant(k.lutm.ToDateTime()));
    // lutm moves to the end of the period, to the second.
    ASSERT_TRUE(request.to.has_value());
    // After the run, lutm equals the period's end to the second. The next changed copy therefore
    // starts where this one stopped.
    EXPECT_EQ(Instant(Lutm("tsmdm030").ToDateTime()), *request.to);
    EXPECT_GE(Lutm("tsmdm030").ToDateTime(), before);
  }
  // Never stamped: from 1 January 1970, at the current time of day.
  lutm_ = Variant();
  DateTime now = DateTime::Now();
  Run("tsmdm030", 2);
  // With no stamp, the start is 1 January 1970 plus the current seconds of the day. Example: at
  // 10:00:05 that is 36005 seconds after midnight on that date. The 5-second tolerance allows for
  // the time the run takes.
  std::int64_t expected = Instant(DateTime::FromCivil(1970, 1, 1).AddSeconds(now.SecondsOfDay()));
  EXPECT_NEAR(static_cast<double>(*erp_->audit_requests().back().from),
              static_cast<double>(expected), 5.0);
}

// The reader fails after the first change. By then the update of A has already been applied inside
// the transaction, yet the table must still show the old row. This proves the period is rolled
// back as a whole.
TEST_P(CopyProceduresTest, FailedChangedCopyLeavesTableAndStampAsTheyWere) {
  c_->Execute("INSERT INTO tsmdm030 (cstp, dsca) VALUES ('A', 'old')");
  erp_->Script(kTypes)
      .SetChanges({{ChangeKind::kUpdated, ServiceType("A", "new")},
                   {ChangeKind::kInserted, ServiceType("B", "b")}})
      .FailReaderAfter(1);
  EXPECT_EQ(Run("tsmdm030", 2),
            (std::vector<std::string>{"started tsmdm030", "error tsmdm030 -1"}));
  EXPECT_EQ(Rows("SELECT cstp, dsca FROM tsmdm030"),
            (std::vector<std::vector<Variant>>{{"A", "old"}}));
  EXPECT_EQ(Lutm("tsmdm030"), lutm_);
  EXPECT_NE(Log("tsmdm030")
                .find("\"Copy Service Types - Only Changed\",\" Copy of Service Types from "
                      "Tarvik to Local DB failed\""),
            std::string::npos);
}

// Keys are bound, never pasted: an apostrophe, a long key and non-ASCII text are copied,
// updated and deleted exactly.
TEST_P(CopyProceduresTest, AwkwardKeysAreCopiedUpdatedAndDeletedExactly) {
  const std::string apostrophe = "O'NEIL";
  // 49 ASCII characters plus one accented character: 50 characters, which is 51 bytes in UTF-8.
  const std::string long_key = std::string(49, 'K') + "é";
  const std::string accented = "Größe";
  // The second object's key contains SQL text. The 3,0,0 count and the rows read back afterwards
  // show it was stored as plain data, and tstables still answers later queries.
  erp_->Script(kObjects).OnList("List",
                                {ServiceObject(apostrophe, long_key, 1, "a"),
                                 ServiceObject(accented, "x'; DROP TABLE tstables; --", 2, "b"),
                                 ServiceObject("PLAIN", "P", 3, "c")});
  EXPECT_EQ(Run("tscfg200", 1),
            (std::vector<std::string>{"started tscfg200", "complete tscfg200 3,0,0"}));
  erp_->Script(kObjects).SetChanges({
      {ChangeKind::kUpdated, ServiceObject(apostrophe, long_key, 1, "changed")},
      {ChangeKind::kDeleted,
       {{"getConfiguration", accented},
        {"getServiceObject", "x'; DROP TABLE tstables; --"},
        {"getObjectNumber", 2}}},
  });
  // One existing row is updated and one is deleted by its exact awkward key, giving 0,1,1. Only
  // PLAIN is left untouched.
  EXPECT_EQ(Run("tscfg200", 2),
            (std::vector<std::string>{"started tscfg200", "complete tscfg200 0,1,1"}));
  EXPECT_EQ(Rows("SELECT ccfg, crob, oseq, dsca FROM tscfg200 ORDER BY oseq"),
            (std::vector<std::vector<Variant>>{{apostrophe, long_key, 1, "changed"},
                                               {"PLAIN", "P", 3, "c"}}));
}

// Every test runs once per local database backend, and each instance is named after its backend.
INSTANTIATE_TEST_SUITE_P(Backends, CopyProceduresTest,
                         ::testing::ValuesIn(qor::testing::AllBackends()),
                         [](const auto& info) { return qor::testing::BackendName(info.param); });

}  // namespace
}  // namespace qor::worker
