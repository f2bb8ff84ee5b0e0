#include "console/rules/sync_timer.h"

#include <gtest/gtest.h>

#include <map>

namespace qor::console {
namespace {

// Tables by index with their "Auto Synchronize" and interval, counts as the start-up sets them.
TableSettings Tables(const std::map<int, std::pair<int, int>>& reqd_freq) {
  TableSettings tables;
  for (const auto& [index, setting] : reqd_freq) {
    tables[index].reqd = setting.first;
    tables[index].freq = setting.second;
  }
  tables.TakeLoadedAsSaved();
  return tables;
}

// The ticks (counted from 1) at which each table was due, over `ticks` ticks.
std::map<int, std::vector<int>> DueTicks(TableSettings& tables, int ticks, int first_tick = 1) {
  std::map<int, std::vector<int>> due;
  for (int tick = first_tick; tick < first_tick + ticks; ++tick) {
    for (int index : SyncTimer::Tick(tables)) due[index].push_back(tick);
  }
  return due;
}

TEST(SyncTimerTest, EachIntervalCountsItsOwnTicks) {
  TableSettings tables = Tables({
      {0, {1, 1}},   // every tick
      {2, {1, 5}},   // every fifth
      {3, {1, 0}},   // never
      {4, {1, -3}},  // a negative interval: every tick
      {5, {0, 1}},   // "Auto Synchronize" off: never
      {6, {1, 3}},
  });
  std::map<int, std::vector<int>> due = DueTicks(tables, 15);
  const std::vector<int> every{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  EXPECT_EQ(due[0], every);
  EXPECT_EQ(due[2], (std::vector<int>{5, 10, 15}));
  EXPECT_EQ(due[3], std::vector<int>{});
  EXPECT_EQ(due[4], every);
  EXPECT_EQ(due[5], std::vector<int>{});
  EXPECT_EQ(due[6], (std::vector<int>{3, 6, 9, 12, 15}));
  // Tables that are skipped keep their counts.
  EXPECT_EQ(tables[3].minuteCount, 1);
  EXPECT_EQ(tables[5].minuteCount, 1);
}

TEST(SyncTimerTest, DueTablesComeInIndexOrder) {
  TableSettings tables = Tables({{16, {1, 1}}, {0, {1, 1}}, {8, {1, 1}}});
  EXPECT_EQ(SyncTimer::Tick(tables), (std::vector<int>{0, 8, 16}));
}

TEST(SyncTimerTest, StoppingRestartsEveryCountAndStartingKeepsThem) {
  TableSettings tables = Tables({{2, {1, 5}}});
  SyncTimer timer;
  EXPECT_FALSE(timer.running());
  timer.Start();
  EXPECT_TRUE(timer.running());
  DueTicks(tables, 3);
  EXPECT_EQ(tables[2].minuteCount, 4);
  timer.Stop(tables);
  EXPECT_FALSE(timer.running());
  for (const TableEntry& entry : tables.entries()) EXPECT_EQ(entry.minuteCount, 1);
  // After the restart the table runs five ticks later, not two.
  timer.Start();
  EXPECT_EQ(DueTicks(tables, 10)[2], (std::vector<int>{5, 10}));

  // Starting again without a stop leaves the counts where they are.
  DueTicks(tables, 2);
  timer.Start();
  EXPECT_EQ(tables[2].minuteCount, 3);
}

// A change of "Auto Synchronize" or of the interval counts from the next tick on.
TEST(SyncTimerTest, ASavedChangeTakesEffectAtTheNextTick) {
  TableSettings tables = Tables({{1, {0, 2}}});
  EXPECT_EQ(DueTicks(tables, 3)[1], std::vector<int>{});
  tables[1].reqd = 1;
  EXPECT_EQ(DueTicks(tables, 4, 4)[1], (std::vector<int>{5, 7}));
  tables[1].freq = 1;
  EXPECT_EQ(DueTicks(tables, 2, 8)[1], (std::vector<int>{8, 9}));
}

TEST(SyncTimerTest, TheTickComesFromTheEnvironment) {
  EXPECT_EQ(TimerTickMs(nullptr), 60000);
  EXPECT_EQ(TimerTickMs(""), 60000);
  EXPECT_EQ(TimerTickMs("250"), 250);
  EXPECT_EQ(TimerTickMs("10"), 10);
  for (const char* bad : {"9", "0", "-5", "1.5", "abc", "100ms", " 100", "99999999999"}) {
    EXPECT_EQ(TimerTickMs(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace qor::console
