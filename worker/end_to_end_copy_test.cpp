// The copies through the ERP substitute: a store filled by the simulator, the real component
// layer and the real local databases. A changed-data copy after the simulator's changes must
// leave the local table exactly as a full copy of the changed store does.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>

#include "common/text.h"
#include "erp/store/store_components.h"
#include "erpsim/sample_data.h"
#include "testing/recording_events.h"
#include "testing/test_env.h"
#include "worker/copy_procedures.h"
#include "worker/tables/table_descriptor.h"

namespace qor::worker {
namespace {

using qor::testing::Backend;
using qor::testing::TempDir;
using qor::testing::TestDatabase;

// The columns that a changed-data copy keeps on purpose where a fresh full copy writes them:
// the listed-only columns of a changed record that was not listed again, or that the second
// list call did not return. They keep the value the row had before the copy, Null in a new
// row. Service orders are listed again only when new or when their sold-to partner changed
// from one partner to another, so an order that gains or loses its partner keeps its
// partner's name.
const std::map<std::string, std::set<std::string>> kKeptOnPurpose = {
    {"tsmdm100", {"dsca"}},
    {"tsmdm140", {"dsca", "cwoc", "ccal"}},
    {"tssoc200", {"stna"}},
};
// The calendar periods are copied for the calendars that service employees use. A changed-data
// copy reads the changes of those calendars only and leaves the rows of a calendar that no
// employee uses any more as they were; a full copy no longer has them.

// The codes of the calendars that the service employees of the local database use.
std::set<std::string> EmployeeCalendars(localdb::Connection& local) {
  std::set<std::string> codes;
  for (const auto& row : local.Query("SELECT DISTINCT ccal FROM tsmdm140 WHERE ccal <> ''")) {
    codes.insert(row[0].ToText());
  }
  return codes;
}

using Row = std::vector<Variant>;

class EndToEndCopyTest : public ::testing::TestWithParam<Backend> {
 protected:
  EndToEndCopyTest() : store_(GetParam(), false), local_(GetParam()) {
    auto store = store_.Connect();
    erp::SampleOptions options;
    options.rows = 400;
    options.seed = 11;
    options.today = DateTime::Now();
    erp::CreateSampleStore(*store, options);
    std::string cs = store_.connection_string();
    settings_.resolve = [cs](const std::string&) { return cs; };
  }

  // Runs one job for `table` into `local` by `method`; returns "i,u,d" or the failure.
  std::string Copy(const TestDatabase& local, const std::string& table, int method) {
    auto c = local.Connect();
    if (c->Execute("UPDATE tstables SET syme = ? WHERE tablename = ?", {method, table}) == 0) {
      c->Execute("INSERT INTO tstables (tablename, syme, in_use) VALUES (?, ?, 0)",
                 {table, method});
    }
    erp::StoreComponentFactory erp(settings_);
    RecordingEvents events;
    clsDataCopy job(events, StandardDispatchTable(), &erp);
    job.StartDataCopy({.connection_string = local.connection_string(),
                       .database = "",
                       .table = table,
                       .log_directory = tmp_.path().string(),
                       .bus_component = "cn=erp1, o=acme"});
    // "i,u,d" of a completed copy, else the event that ended it.
    const std::string& last = events.events.at(events.events.size() - 2);
    std::string complete = "complete " + table + " ";
    return last.rfind(complete, 0) == 0 ? last.substr(complete.size()) : last;
  }

  // The table's rows by their primary key.
  static std::map<std::string, Row> Rows(const TestDatabase& db, const std::string& table) {
    auto c = db.Connect();
    const auto& columns = c->TableColumns(table);
    std::vector<std::size_t> key;
    for (const std::string& k : c->PrimaryKey(table)) {
      for (std::size_t i = 0; i < columns.size(); ++i) {
        if (EqualsIgnoreCase(columns[i].name, k)) key.push_back(i);
      }
    }
    std::map<std::string, Row> rows;
    for (Row& row : c->Query("SELECT * FROM " + table)) {
      std::string k;
      for (std::size_t i : key) k += DebugString(row[i]) + "|";
      rows.emplace(k, std::move(row));
    }
    return rows;
  }

  static std::vector<std::string> ColumnNames(const TestDatabase& db, const std::string& table) {
    auto connection = db.Connect();
    std::vector<std::string> names;
    for (const auto& c : connection->TableColumns(table)) names.push_back(ToLower(c.name));
    return names;
  }

  std::string Log(const std::string& table) {
    std::filesystem::path log = tmp_.path() / (table + ".log");
    return std::filesystem::exists(log) ? qor::testing::ReadFile(log) : "";
  }

  TempDir tmp_;
  qor::testing::ScopedEnv tmpdir_{"TMPDIR", tmp_.path().string()};
  TestDatabase store_;
  TestDatabase local_;
  erp::StoreSettings settings_;
};

TEST_P(EndToEndCopyTest, ChangedCopyCatchesUpWithTheStore) {
  auto store = store_.Connect();
  std::vector<std::string> tables;
  for (const tables::TableDescriptor* d : tables::AllTableDescriptors()) {
    tables.emplace_back(d->table);
  }
  ASSERT_EQ(tables.size(), 17u);
  std::map<std::string, std::map<std::string, Row>> before;
  for (const std::string& table : tables) {
    SCOPED_TRACE(table);
    long long listed = store->Query("SELECT COUNT(*) FROM " + table)[0][0].ToInteger();
    if (table == "tcccp030") {
      // The periods of the employees' calendars (service employees come first in the
      // catalogue) that start 60 days before today or later.
      listed = 0;
      for (const std::string& code : EmployeeCalendars(*local_.Connect())) {
        listed += store
                      ->Query("SELECT COUNT(*) FROM tcccp030 WHERE ccal = ? AND stdt >= ?",
                              {code, DateTime::Now().Date().AddDays(-60)})[0][0]
                      .ToInteger();
      }
    }
    ASSERT_GT(listed, 0);
    EXPECT_EQ(Copy(local_, table, 1), std::to_string(listed) + ",0,0");
    before[table] = Rows(local_, table);
    EXPECT_EQ(static_cast<long long>(before[table].size()), listed);
  }

  // The simulator's users change every table: inserts, updates of every kind of column, key
  // changes and deletions.
  erp::ChangeOptions changes;
  changes.count = 1200;
  changes.seed = 5;
  changes.today = DateTime::Now();
  erp::ChangeCounts made = erp::ApplyRandomChanges(*store, changes);
  ASSERT_GT(made.inserted, 0);
  ASSERT_GT(made.updated, 0);
  ASSERT_GT(made.deleted, 0);
  ASSERT_GT(made.keys_changed, 0);

  TestDatabase fresh(GetParam());
  std::map<std::string, int> kept;  // how often a column kept its value on purpose
  for (const std::string& table : tables) {
    SCOPED_TRACE(table);
    std::string outcome = Copy(local_, table, 2);
    ASSERT_EQ(outcome.find("error"), std::string::npos) << outcome << "\n" << Log(table);
    EXPECT_NE(outcome, "0,0,0") << "the changes reached the table";
    ASSERT_EQ(Copy(fresh, table, 1).find("error"), std::string::npos);

    std::map<std::string, Row> changed = Rows(local_, table), full = Rows(fresh, table);
    std::vector<std::string> columns = ColumnNames(local_, table);
    auto exceptions = kKeptOnPurpose.find(table);
    if (table == "tcccp030") {
      std::set<std::string> used = EmployeeCalendars(*fresh.Connect());
      std::erase_if(changed, [&](const auto& entry) {
        bool unused = used.count(entry.second[0].ToText()) == 0;
        kept["tcccp030 rows of calendars no employee uses"] += unused;
        return unused;
      });
    }
    ASSERT_EQ(changed.size(), full.size());
    for (const auto& [key, row] : full) {
      auto found = changed.find(key);
      ASSERT_NE(found, changed.end()) << "row " << key << " is missing";
      const Row* old = before[table].count(key) ? &before[table].at(key) : nullptr;
      for (std::size_t i = 0; i < columns.size(); ++i) {
        const Variant& got = found->second[i];
        if (got == row[i]) continue;
        bool on_purpose = exceptions != kKeptOnPurpose.end() &&
                          exceptions->second.count(columns[i]) > 0 &&
                          (old ? got == (*old)[i] : got.IsNull());
        EXPECT_TRUE(on_purpose) << "row " << key << " column " << columns[i] << ": "
                                << DebugString(got) << ", a full copy gives "
                                << DebugString(row[i]);
        if (on_purpose) ++kept[table + "." + columns[i]];
      }
    }

    if (table == "tssoc200") {
      // The changes reached what the re-list decides on: sold-to partners changed from one to
      // another, and from none or to none.
      std::size_t ofbp = std::find(columns.begin(), columns.end(), "ofbp") - columns.begin();
      int resold = 0, gained_or_lost = 0;
      for (const auto& [key, row] : full) {
        auto old = before[table].find(key);
        if (old == before[table].end() || old->second[ofbp] == row[ofbp]) continue;
        ++(old->second[ofbp].IsNull() || row[ofbp].IsNull() ? gained_or_lost : resold);
      }
      EXPECT_GT(resold, 0);
      EXPECT_GT(gained_or_lost, 0);
    }

    // With nothing changed since, a further changed-data copy changes nothing (it may apply
    // the changes of its period's first second again).
    outcome = Copy(local_, table, 2);
    EXPECT_EQ(outcome.find("error"), std::string::npos) << outcome;
    EXPECT_EQ(Rows(local_, table), changed);
  }
  for (const auto& [column, n] : kept) {
    std::cout << "kept on purpose: " << column << " in " << n << " rows\n";
  }
}

// The derived availability tables after a full copy of the service employees and the calendar
// periods: tscalender holds, for each employee calendar and day, exactly the union of that
// day's periods; tscalenderavail one row per period and day it covers.
TEST_P(EndToEndCopyTest, CalendarTablesHoldEachDaysUnion) {
  ASSERT_EQ(Copy(local_, "tsmdm140", 1).find("error"), std::string::npos);
  ASSERT_EQ(Copy(local_, "tcccp030", 1).find("error"), std::string::npos) << Log("tcccp030");
  auto c = local_.Connect();
  std::set<std::string> employee_calendars = EmployeeCalendars(*c);
  // A time of day as an independent reading of the HHMM rule: 2400 ends the day.
  auto at = [](const DateTime& day, long long hhmm, bool end) {
    long long h = hhmm / 100, m = hhmm % 100;
    return end && h == 24 ? day.Date().AddDays(1) : day.Date().AddSeconds(h * 3600 + m * 60);
  };
  using Interval = std::pair<DateTime, DateTime>;
  std::map<std::pair<std::string, DateTime>, std::vector<Interval>> days;
  std::multiset<std::string> expected_avail;
  auto periods = c->Query("SELECT ccal, ract, stdt, sttm, endt, entm FROM tcccp030");
  ASSERT_GT(periods.size(), 100u);
  for (const auto& p : periods) {
    std::string ccal = p[0].ToText();
    for (DateTime day = p[2].ToDateTime().Date(); day <= p[4].ToDateTime().Date();
         day = day.AddDays(1)) {
      Interval iv = {at(day, p[3].ToInteger(), false), at(day, p[5].ToInteger(), true)};
      expected_avail.insert(ccal + " " + p[1].ToText() + " " + iv.first.ToIso() + " " +
                            iv.second.ToIso());
      if (employee_calendars.count(ccal)) days[{ccal, day}].push_back(iv);
    }
  }
  std::multiset<std::string> expected;
  int joined = 0;
  for (auto& [key, intervals] : days) {
    std::sort(intervals.begin(), intervals.end());
    std::vector<Interval> merged;
    for (const Interval& iv : intervals) {
      if (!merged.empty() && iv.first <= merged.back().second) {
        merged.back().second = std::max(merged.back().second, iv.second);
        ++joined;
      } else {
        merged.push_back(iv);
      }
    }
    for (const Interval& iv : merged) {
      expected.insert(key.first + " " + iv.first.ToIso() + " " + iv.second.ToIso());
    }
  }
  EXPECT_GT(joined, 0) << "the sample has periods that join";
  std::multiset<std::string> got, got_avail;
  for (const auto& r : c->Query("SELECT ccal, sttm, entm FROM tscalender")) {
    got.insert(r[0].ToText() + " " + r[1].ToDateTime().ToIso() + " " + r[2].ToDateTime().ToIso());
  }
  for (const auto& r : c->Query("SELECT ccal, ract, sttm, entm FROM tscalenderavail")) {
    got_avail.insert(r[0].ToText() + " " + r[1].ToText() + " " + r[2].ToDateTime().ToIso() + " " +
                     r[3].ToDateTime().ToIso());
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(got_avail, expected_avail);
}

INSTANTIATE_TEST_SUITE_P(Backends, EndToEndCopyTest,
                         ::testing::ValuesIn(qor::testing::AllBackends()),
                         [](const auto& info) { return qor::testing::BackendName(info.param); });

}  // namespace
}  // namespace qor::worker
