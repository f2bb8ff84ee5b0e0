// The guards of the copies against an ERP store made by the simulator, on both databases and
// both load paths: the shrink guard refuses a full copy that would replace a table's rows by
// far fewer until the operator allows one, and the reconciliation finds what the audit trail
// never reported and has the next run mend it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "common/connection_string.h"
#include "common/text.h"
#include "erp/store/store.h"
#include "erp/store/store_components.h"
#include "erpsim/sample_data.h"
#include "operations/run_history.h"
#include "operations/table_guards.h"
#include "testing/crash_harness.h"
#include "testing/fake_console.h"
#include "testing/recording_events.h"
#include "testing/test_env.h"
#include "worker/reconciliation.h"
#include "worker/start_up.h"
#include "worker/tables/table_descriptor.h"

namespace qor::worker {
namespace {

using qor::testing::Backend;
using qor::testing::TempDir;
using qor::testing::TestDatabase;

constexpr const char* kBus = "cn=erp1, o=acme";
const std::string kErpsim = std::string(QOR_BINARY_DIR) + "/erpsim/erpsim";
// A store whose tscfg200 holds more rows than the shrink guard's default floor (200).
constexpr long long kShrinkSample = 1000;

// How a worker's run ended, and what it sent to the console's alert box.
struct WorkerEnd {
  int exit_status = -1;
  std::vector<std::string> alerts;
};

class GuardsTest : public ::testing::TestWithParam<Backend> {
 protected:
  GuardsTest() : store_(GetParam(), false), local_(GetParam()), console_(tmp_.path() / "run") {
    std::string cs = store_.connection_string();
    settings_.resolve = [cs](const std::string&) { return cs; };
    std::filesystem::create_directories(logs());
  }

  // The store made again, with `rows` in its largest table; the others in proportion.
  void FillStore(long long rows = 400) {
    erp::SampleOptions options;
    options.rows = rows;
    options.seed = 11;
    options.today = DateTime::Now();
    erp::CreateSampleStore(*store_.Connect(), options);
  }

  std::filesystem::path logs() const { return tmp_.path() / "logs"; }

  void SetMethod(const std::string& table, int method) {
    auto c = local_.Connect();
    if (c->Execute("UPDATE tstables SET syme = ? WHERE tablename = ?", {method, table}) == 0) {
      c->Execute("INSERT INTO tstables (tablename, syme, in_use) VALUES (?, ?, 0)",
                 {table, method});
    }
  }

  // One job as the worker program runs it (its start-up, the job, its reports to the console),
  // in this process, by the method stored in tstables.
  WorkerEnd RunWorker(const std::string& table) {
    const std::size_t before = console_.Texts("WriteToAlertBox").size();
    erp::StoreComponentFactory erp(settings_);
    WorkerEnd end;
    end.exit_status =
        RunStartUp(local_.connection_string() + ", ," + table + "," + logs().string() + "," + kBus,
                   CreateMessHandler, StandardDispatchTable(), &erp);
    std::vector<std::string> alerts = console_.Texts("WriteToAlertBox");
    end.alerts.assign(alerts.begin() + static_cast<long>(before), alerts.end());
    return end;
  }

  // One job with its events, as a test of the job sees them.
  std::vector<std::string> Copy(const std::string& table) {
    erp::StoreComponentFactory erp(settings_);
    RecordingEvents events;
    clsDataCopy job(events, StandardDispatchTable(), &erp);
    job.StartDataCopy({.connection_string = local_.connection_string(),
                       .database = "",
                       .table = table,
                       .log_directory = logs().string(),
                       .bus_component = kBus});
    return events.events;
  }

  static std::string KeyColumn(const std::string& table) {
    return erp::FindTable(table)->keys.at(0);
  }
  static std::string KeyList(const std::string& table) {
    std::string list;
    for (const std::string& k : erp::FindTable(table)->keys) list += (list.empty() ? "" : ", ") + k;
    return list;
  }
  // The table's keys, in order.
  static std::vector<std::string> Keys(const TestDatabase& db, const std::string& table) {
    std::vector<std::string> keys;
    for (const auto& row : db.Connect()->Query("SELECT " + KeyList(table) + " FROM " + table)) {
      std::string key;
      for (const Variant& v : row) key += DebugString(v) + "|";
      keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
  }
  // Deletes the store's rows of `table` but the first `count` by key.
  void KeepOnly(const std::string& table, std::size_t count) {
    auto c = store_.Connect();
    const std::vector<std::string>& key = erp::FindTable(table)->keys;
    std::string where;
    for (const std::string& k : key) where += (where.empty() ? "" : " AND ") + k + " = ?";
    auto rows =
        c->Query("SELECT " + KeyList(table) + " FROM " + table + " ORDER BY " + KeyList(table));
    localdb::Transaction transaction(*c);
    for (std::size_t i = count; i < rows.size(); ++i) {
      c->Execute("DELETE FROM " + table + " WHERE " + where, rows[i]);
    }
    transaction.Commit();
  }
  Variant Tstables(const std::string& table, const std::string& column) {
    return local_.Connect()->Query("SELECT " + column + " FROM tstables WHERE tablename = ?",
                                   {table})[0][0];
  }
  operations::JobRun LastRun(const std::string& table) {
    auto runs = operations::RecentRuns(*local_.Connect(), table, 1);
    return runs.empty() ? operations::JobRun{} : runs[0];
  }
  std::string Log(const std::string& table) {
    std::filesystem::path log = logs() / (table + ".log");
    return std::filesystem::exists(log) ? qor::testing::ReadFile(log) : "";
  }

  // Changes the store as a program that the audit trail does not see would: the trail rows
  // that its triggers write go again.
  void BehindTheTrailsBack(const std::string& sql) {
    auto c = store_.Connect();
    const std::string trail = erp::kAuditTable;
    const Variant last = c->Query("SELECT MAX(seq) FROM " + trail)[0][0];
    ASSERT_GT(c->Execute(sql), 0) << sql;
    if (last.IsNull()) {
      c->Execute("DELETE FROM " + trail);
    } else {
      c->Execute("DELETE FROM " + trail + " WHERE seq > ?", {last});
    }
  }

  // erpsim, the program, on the store: the store's password in its environment.
  void Erpsim(std::vector<std::string> arguments) {
    ConnectionString cs = ConnectionString::Parse(store_.connection_string());
    const std::string password = cs.Get("PWD").value_or("");
    cs.Remove("PWD");
    arguments.insert(arguments.begin() + 1, {"--connect", cs.ToString()});
    qor::testing::ProgramEnd end =
        qor::testing::RunProgram(kErpsim, arguments, {{erp::kErpPasswordVariable, password}});
    ASSERT_EQ(end.exit_status, 0);
  }

  TempDir tmp_;
  qor::testing::ScopedEnv tmpdir_{"TMPDIR", tmp_.path().string()};
  TestDatabase store_;
  TestDatabase local_;
  erp::StoreSettings settings_;
  qor::testing::FakeConsole console_;
};

// A full copy that would leave far fewer rows, the ERP's table emptied by erpsim or mostly
// gone: refused with the old rows and lutm kept, exit status 1 and an alert with both counts;
// allowed once through the column, the next full copy goes through and uses the allowance up;
// after the table grew again, the guard holds again.
TEST_P(GuardsTest, FullCopyThatWouldShrinkIsRefusedUntilAllowedOnce) {
  const std::string table = "tscfg200";
  struct Case {
    const char* name;
    std::function<void()> shrink;
  } cases[] = {
      {"emptied by erpsim",
       [&] {
         Erpsim({"empty", "--table", table});
       }},
      {"mostly deleted", [&] { KeepOnly(table, 40); }},
  };
  SetMethod(table, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FillStore(kShrinkSample);
    WorkerEnd end = RunWorker(table);
    ASSERT_EQ(end.exit_status, kExitCompleted) << Log(table);
    const std::vector<std::string> full = Keys(local_, table);
    ASSERT_GT(full.size(), 100u) << "above the default floor";
    ASSERT_EQ(full, Keys(store_, table));
    const Variant lutm = Tstables(table, "lutm");

    c.shrink();
    const std::size_t left = Keys(store_, table).size();
    ASSERT_LT(left * 2, full.size());
    const std::string refusal = operations::ShrinkRefusalText(table, left, full.size());
    end = RunWorker(table);
    EXPECT_EQ(end.exit_status, kExitCopyFailed);
    EXPECT_EQ(Keys(local_, table), full) << "the old rows stay";
    EXPECT_EQ(Tstables(table, "lutm"), lutm) << "and so does lutm";
    EXPECT_EQ(Tstables(table, "in_use").ToInteger(), 0);
    ASSERT_EQ(end.alerts.size(), 1u);
    EXPECT_NE(end.alerts[0].find("Error is -1 " + refusal), std::string::npos) << end.alerts[0];
    EXPECT_NE(end.alerts[0].find("--allow-shrink " + table), std::string::npos) << end.alerts[0];
    EXPECT_EQ(LastRun(table).outcome, operations::RunOutcome::kFailed);
    EXPECT_NE(LastRun(table).failure.find(refusal), std::string::npos) << LastRun(table).failure;
    EXPECT_NE(Log(table).find(refusal), std::string::npos);

    ASSERT_TRUE(operations::AllowNextShrink(*local_.Connect(), table));
    end = RunWorker(table);
    EXPECT_EQ(end.exit_status, kExitCompleted) << Log(table);
    EXPECT_TRUE(end.alerts.empty());
    EXPECT_EQ(Keys(local_, table), Keys(store_, table)) << "the allowed copy replaced the rows";
    EXPECT_EQ(Tstables(table, "shrink_allow").ToInteger(), 0) << "used up";

    // Grown again: a copy that adds rows is never refused, and the next shrink is.
    FillStore(kShrinkSample);
    ASSERT_EQ(RunWorker(table).exit_status, kExitCompleted);
    ASSERT_EQ(Keys(local_, table), full);
    c.shrink();
    end = RunWorker(table);
    EXPECT_EQ(end.exit_status, kExitCopyFailed);
    EXPECT_EQ(Keys(local_, table), full);
  }
}

// A table whose rows are at the floor or whose copy keeps at least the share passes; the
// rule's columns count per table.
TEST_P(GuardsTest, RuleIsPerTable) {
  const std::string table = "tscfg200";
  FillStore(kShrinkSample);
  SetMethod(table, 1);
  ASSERT_EQ(RunWorker(table).exit_status, kExitCompleted);
  const long long rows = static_cast<long long>(Keys(local_, table).size());
  // Keeps 60% of the rows: a share of 80% for this table refuses that.
  KeepOnly(table, static_cast<std::size_t>(rows * 6 / 10 + 1));
  local_.Connect()->Execute("UPDATE tstables SET shrink_share = 80 WHERE tablename = ?", {table});
  EXPECT_EQ(RunWorker(table).exit_status, kExitCopyFailed);
  local_.Connect()->Execute("UPDATE tstables SET shrink_floor = ? WHERE tablename = ?",
                            {rows, table});
  EXPECT_EQ(RunWorker(table).exit_status, kExitCompleted) << "at the floor";
  EXPECT_EQ(Keys(local_, table), Keys(store_, table));
}

// After the simulator's changes, reconciled changed-data copies of every table find no
// difference: the keys hash alike on both sides, whatever their kinds.
TEST_P(GuardsTest, ReconciliationFindsNothingWhereTheCopiesFollowedTheTrail) {
  std::vector<std::string> reconciled;
  for (const tables::TableDescriptor* d : tables::AllTableDescriptors()) {
    if (Reconciled(*d)) reconciled.emplace_back(d->table);
  }
  ASSERT_EQ(reconciled.size(), 16u) << "every table but the calendar periods";
  FillStore();
  for (const std::string& table : reconciled) {
    SetMethod(table, 1);
    ASSERT_EQ(RunWorker(table).exit_status, kExitCompleted) << table << Log(table);
    SetMethod(table, 2);
  }
  erp::ChangeOptions changes;
  changes.count = 1200;
  changes.seed = 5;
  changes.today = DateTime::Now();
  erp::ApplyRandomChanges(*store_.Connect(), changes);
  const DateTime long_ago = DateTime::FromCivil(2020, 1, 1);
  local_.Connect()->Execute("UPDATE tstables SET recon_time = ?", {long_ago});
  for (const std::string& table : reconciled) {
    SCOPED_TRACE(table);
    WorkerEnd end = RunWorker(table);
    EXPECT_EQ(end.exit_status, kExitCompleted) << Log(table);
    EXPECT_TRUE(end.alerts.empty()) << end.alerts.at(0);
    EXPECT_EQ(LastRun(table).outcome, operations::RunOutcome::kCopied) << LastRun(table).failure;
    EXPECT_GT(Tstables(table, "recon_time").ToDateTime(), long_ago) << "it did reconcile";
    EXPECT_EQ(Tstables(table, "full_next").ToInteger(), 0);
  }
}

// A row deleted, or a key changed, in the ERP's store behind the audit trail's back: the
// changed-data copy cannot see it; the reconciliation, once due, does, and the next run is a
// full copy that mends the table.
TEST_P(GuardsTest, ReconciliationFindsWhatTheTrailMissedAndTheNextRunMendsIt) {
  // Keyed by two texts and a number.
  const std::string table = "tscfg200";
  const std::string key = KeyColumn(table);
  const std::string first = "(SELECT MIN(" + key + ") FROM " + table + ")";
  struct Case {
    const char* name;
    std::string sql;
    std::string says;
  } cases[] = {
      {"a row deleted", "DELETE FROM " + table + " WHERE " + key + " = " + first, ""},
      {"a key changed",
       "UPDATE " + table + " SET " + key + " = 'ZZZZZZ' WHERE " + key + " = " + first,
       ", but their keys differ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FillStore();
    SetMethod(table, 1);
    ASSERT_EQ(RunWorker(table).exit_status, kExitCompleted) << Log(table);
    SetMethod(table, 2);
    // The first changed-data copy starts the table's period.
    local_.Connect()->Execute("UPDATE tstables SET recon_time = NULL WHERE tablename = ?", {table});
    ASSERT_EQ(RunWorker(table).exit_status, kExitCompleted);
    ASSERT_FALSE(Tstables(table, "recon_time").IsNull());
    const std::size_t before = Keys(local_, table).size();

    BehindTheTrailsBack(c.sql);
    const std::size_t erp_rows = Keys(store_, table).size();
    // Within its period the table is not reconciled: nobody knows yet.
    WorkerEnd end = RunWorker(table);
    EXPECT_EQ(end.exit_status, kExitCompleted);
    EXPECT_TRUE(end.alerts.empty());
    EXPECT_NE(Keys(local_, table), Keys(store_, table));

    local_.Connect()->Execute("UPDATE tstables SET recon_time = ? WHERE tablename = ?",
                              {DateTime::Now().AddSeconds(-25 * 3600), table});
    end = RunWorker(table);
    EXPECT_EQ(end.exit_status, kExitCompleted) << "the copy itself completed";
    const std::string drift = "Reconciliation of " + table + " found a difference: the ERP lists " +
                              std::to_string(erp_rows) + " rows, the local table holds " +
                              std::to_string(before) + c.says + "; its next run is a full copy";
    ASSERT_EQ(end.alerts.size(), 1u);
    EXPECT_NE(end.alerts[0].find(drift), std::string::npos) << end.alerts[0];
    operations::JobRun run = LastRun(table);
    EXPECT_EQ(run.outcome, operations::RunOutcome::kDrifted);
    EXPECT_EQ(run.method, "changed");
    EXPECT_EQ(run.failure, drift);
    EXPECT_EQ(Tstables(table, "full_next").ToInteger(), 1);
    EXPECT_NE(Log(table).find(drift), std::string::npos);

    // The next run is a full copy, whatever the method, and mends the table; the one after
    // is a changed-data copy again.
    end = RunWorker(table);
    EXPECT_EQ(end.exit_status, kExitCompleted) << Log(table);
    EXPECT_TRUE(end.alerts.empty());
    EXPECT_EQ(LastRun(table).method, "full");
    EXPECT_EQ(LastRun(table).outcome, operations::RunOutcome::kCopied);
    EXPECT_EQ(Keys(local_, table), Keys(store_, table));
    EXPECT_EQ(Tstables(table, "full_next").ToInteger(), 0);
    EXPECT_EQ(RunWorker(table).exit_status, kExitCompleted);
    EXPECT_EQ(LastRun(table).method, "changed");
  }
}

// The events of a job whose reconciliation found a difference: the alert, then the completed
// copy.
TEST_P(GuardsTest, DriftIsAlertedBeforeTheCopyCompletes) {
  const std::string table = "tsmdm030";
  const std::string key = KeyColumn(table);
  FillStore();
  SetMethod(table, 1);
  ASSERT_EQ(RunWorker(table).exit_status, kExitCompleted);
  SetMethod(table, 2);
  local_.Connect()->Execute("UPDATE tstables SET recon_time = ? WHERE tablename = ?",
                            {DateTime::FromCivil(2020, 1, 1), table});
  BehindTheTrailsBack("DELETE FROM " + table + " WHERE " + key + " = (SELECT MIN(" + key +
                      ") FROM " + table + ")");
  std::vector<std::string> events = Copy(table);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0], "started " + table);
  EXPECT_EQ(events[1].rfind("alert " + table + " Reconciliation of " + table, 0), 0u) << events[1];
  EXPECT_EQ(events[2], "complete " + table + " 0,0,0");
}

INSTANTIATE_TEST_SUITE_P(Backends, GuardsTest, ::testing::ValuesIn(qor::testing::AllBackends()),
                         [](const auto& info) { return qor::testing::BackendName(info.param); });

// The checksum: the same keys in any order give the same digest; another key, a key fewer or
// one more does not; values that the two sides give in different types hash alike.
TEST(KeyDigestTest, OrderIndependentAndTypeBlind) {
  static const std::vector<tables::KeyColumn> keys = {{"t", "getT"},
                                                      {"n", "getN", tables::KeyKind::kNumber},
                                                      {"d", "getD", tables::KeyKind::kDateTime},
                                                      {"m", "getM", tables::KeyKind::kTwoDecimals}};
  const DateTime day = DateTime::FromCivil(2026, 3, 14, 9, 5, 7);
  using Row = std::vector<Variant>;
  const std::vector<Row> rows = {{Variant("A"), Variant(1), Variant(day), Variant(1.5)},
                                 {Variant("B"), Variant(2), Variant(day), Variant(2.25)},
                                 {Variant("C"), Variant(), Variant(day), Variant(0.1)}};
  auto digest = [&](const std::vector<Row>& some) {
    KeyDigest d;
    for (const Row& r : some) d.Add(keys, r);
    return d;
  };
  const KeyDigest all = digest(rows);
  EXPECT_EQ(all.rows(), 3);
  EXPECT_EQ(digest({rows[2], rows[0], rows[1]}), all);
  // As a driver may give them: whole numbers as doubles or text, a date-time as text.
  EXPECT_EQ(
      digest({rows[0], rows[1], {Variant("C"), Variant(), Variant(day.ToIso()), Variant("0.10")}}),
      all);
  EXPECT_EQ(digest({{Variant("A"), Variant(1.0), Variant(day), Variant(1.5)}, rows[1], rows[2]}),
            all);
  EXPECT_EQ(digest({{Variant("A"), Variant("1"), Variant(day), Variant(1.5)}, rows[1], rows[2]}),
            all);
  struct Case {
    const char* name;
    std::vector<Row> rows;
  } differ[] = {
      {"a row fewer", {rows[0], rows[1]}},
      {"a row twice", {rows[0], rows[1], rows[2], rows[2]}},
      {"another text", {{Variant("a"), Variant(1), Variant(day), Variant(1.5)}, rows[1], rows[2]}},
      {"another number",
       {{Variant("A"), Variant(3), Variant(day), Variant(1.5)}, rows[1], rows[2]}},
      {"a Null for a value",
       {{Variant("A"), Variant(), Variant(day), Variant(1.5)}, rows[1], rows[2]}},
      {"a second later",
       {{Variant("A"), Variant(1), Variant(day.AddSeconds(1)), Variant(1.5)}, rows[1], rows[2]}},
      {"values swapped between rows",
       {{Variant("A"), Variant(2), Variant(day), Variant(1.5)},
        {Variant("B"), Variant(1), Variant(day), Variant(2.25)},
        rows[2]}},
  };
  for (const Case& c : differ) EXPECT_NE(digest(c.rows), all) << c.name;
}

}  // namespace
}  // namespace qor::worker
