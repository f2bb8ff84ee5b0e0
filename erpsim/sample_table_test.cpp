/*
 * Checks the descriptions through CheckSampleTables and SampleData. The real descriptions must
 * hold together at scales of 1, 400 and 3000 rows and must come in catalogue order. Each of nine
 * broken copies must produce a message containing a given text. The updatable, following and
 * key-change answers of SampleData must follow the descriptions, and the rows `create` writes must
 * equal the rows built by index, in both order and count.
 */
#include "erpsim/sample_table.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "erpsim/sample_data.h"

namespace qor::erp {
namespace {

// Expects the named table to be in `tables`.
SampleTable& Described(std::vector<SampleTable>& tables, const char* table) {
  return *std::find_if(tables.begin(), tables.end(),
                       [&](const SampleTable& t) { return t.table == table; });
}

TEST(SampleTableTest, HoldsTogetherAtEveryScale) {
  EXPECT_EQ(AllSampleTables().size(), ErpCatalogue().size());
  // At one row every size falls to its minimum, so each wrap-round of a key is tested at its
  // smallest.
  for (long long rows : {1LL, 400LL, 3000LL}) {
    SampleScale scale(rows, DateTime::FromCivil(2024, 2, 29));
    for (const std::string& p : CheckSampleTables(AllSampleTables(), scale)) {
      ADD_FAILURE() << rows << " rows: " << p;
    }
  }
}

TEST(SampleTableTest, InCatalogueOrder) {
  const std::vector<SampleTable>& all = AllSampleTables();
  for (std::size_t i = 0; i < all.size() && i < ErpCatalogue().size(); ++i) {
    EXPECT_EQ(all[i].table, ErpCatalogue()[i].table) << i;
    EXPECT_EQ(FindSampleTable(all[i].table), &all[i]) << all[i].table;
  }
  EXPECT_EQ(FindSampleTable("tsmdm999"), nullptr);
}

TEST(SampleTableTest, CheckFindsBrokenDescriptions) {
  // Each case breaks one thing in a copy of the real descriptions.
  struct Case {
    const char* name;
    void (*breaks)(std::vector<SampleTable>&);
    const char* mentions;
  };
  const Case cases[] = {
      {"a field left unset",
       [](std::vector<SampleTable>& t) {
         Described(t, "tsmdm130").row = [](const SampleScale&, long long i, Generator&,
                                           RowBuilder& r) {
           // Only skll and desc are set, so the first unset field in field order, clrt, is the one
           // named.
           r.Set("skll", Format("SK%02lld", i)).Set("desc", "");
         };
       },
       "tsmdm130: the row of index 0 leaves 'clrt' unset"},
      {"a field that does not exist",
       [](std::vector<SampleTable>& t) {
         // Set throws for "zzzz", and CheckTable records the error's description as the problem.
         Described(t, "tsmdm130").row = [](const SampleScale&, long long, Generator&,
                                           RowBuilder& r) { r.Set("zzzz", 1); };
       },
       "'zzzz', which is no field"},
      {"two rows with one key",
       [](std::vector<SampleTable>& t) {
         Described(t, "tsmdm130").row = [](const SampleScale&, long long i, Generator&,
                                           RowBuilder& r) {
           // The key is taken modulo 5, so index 5 repeats index 0's key SK00.
           r.Set("skll", Format("SK%02lld", i % 5)).Set("desc", "").Set("clrt", "");
         };
       },
       "tsmdm130: the rows of indexes 0 and 5 have one key"},
      {"more rows than room",
       [](std::vector<SampleTable>& t) {
         // The expected message shows that tsclm020 has room for 99 rows at this scale.
         Described(t, "tsclm020").count = [](const SampleScale&) { return 100LL; };
       },
       "tsclm020: has 100 rows but room for 99"},
      {"a key that follows",
       [](std::vector<SampleTable>& t) {
         // orno is a key of tssoc200, so it may not follow another field.
         Described(t, "tssoc200").following[0].followers = {"orno"};
       },
       "following field 'orno' is a key"},
      {"an updatable field that is no field",
       [](std::vector<SampleTable>& t) { Described(t, "tcccp030").updatable.push_back("cutx"); },
       "updatable field 'cutx' is no field"},
      {"a table described twice",
       [](std::vector<SampleTable>& t) { t.push_back(Described(t, "tsmdm030")); },
       "tsmdm030: described twice"},
      {"a table not described", [](std::vector<SampleTable>& t) { t.erase(t.begin() + 3); },
       "tsmdm130: has no sample rows"},
      {"a table not in the catalogue",
       [](std::vector<SampleTable>& t) { Described(t, "tsmdm030").table = "tsmdm031"; },
       "tsmdm031: no table of the ERP catalogue"},
  };
  // The smallest scale keeps the nine checks quick.
  SampleScale scale(1, DateTime::FromCivil(2024, 2, 29));
  for (const Case& c : cases) {
    // Each case breaks a fresh copy of the static descriptions, so the cases do not affect one
    // another.
    std::vector<SampleTable> tables = AllSampleTables();
    c.breaks(tables);
    std::vector<std::string> problems = CheckSampleTables(tables, scale);
    // Passes when any problem contains the expected text; other problems are allowed.
    EXPECT_TRUE(
        std::any_of(problems.begin(), problems.end(),
                    [&](const std::string& p) { return p.find(c.mentions) != std::string::npos; }))
        << c.name << ": " << ::testing::PrintToString(problems);
  }
}

TEST(SampleDataTest, WhatChangeMayAlterFollowsTheDescriptions) {
  SampleData data(SampleOptions{400, 1, DateTime::FromCivil(2024, 2, 29)});
  struct Case {
    const char* table;
    std::vector<std::string> updatable;
    const char* field;
    std::vector<std::string> following;
    bool keys_changeable;
  };
  const Case cases[] = {
      // Every field that is no key.
      {"tsmdm030", {"desc", "proc", "ract"}, "desc", {}, true},
      // Not the partner's name, which follows the partner.
      {"tssoc200", {}, "ofbp", {"stna"}, true},
      // A period's totals only.
      {"tcccp030", {"cutm", "ccap"}, "cutm", {}, false},
  };
  for (const Case& c : cases) {
    const TableDef& t = *FindTable(c.table);
    std::vector<std::string> updatable = data.UpdatableFields(t);
    // An empty expected list means only the exclusions of keys and followers are checked.
    if (!c.updatable.empty()) {
      EXPECT_EQ(updatable, c.updatable) << c.table;
    }
    for (std::size_t k : t.key_indexes()) {
      EXPECT_EQ(std::count(updatable.begin(), updatable.end(), t.fields[k].code), 0)
          << c.table << " " << t.fields[k].code;
    }
    for (const std::string& f : c.following) {
      EXPECT_EQ(std::count(updatable.begin(), updatable.end(), f), 0) << c.table << " " << f;
    }
    EXPECT_EQ(data.FollowingFields(t, c.field), c.following) << c.table;
    EXPECT_EQ(data.KeysChangeable(t), c.keys_changeable) << c.table;
  }
}

// `create` writes the rows that Row gives by index, so that `change` reaches the same rows.
TEST(SampleDataTest, TheRowsOfCreateAreTheRowsByIndex) {
  SampleData data(SampleOptions{400, 3, DateTime::FromCivil(2024, 2, 29)});
  for (const TableDef& t : ErpCatalogue()) {
    long long i = 0;
    // ForEachRow visits the rows in index order, so `i` is the index of each row.
    data.ForEachRow(t, [&](std::span<const Variant> row) {
      std::vector<Variant> by_index = data.Row(t, i);
      EXPECT_TRUE(std::equal(row.begin(), row.end(), by_index.begin(), by_index.end()))
          << t.table << " " << i;
      ++i;
    });
    // `create` writes exactly Count rows, and every table has at least one.
    EXPECT_EQ(i, data.Count(t)) << t.table;
    EXPECT_GT(i, 0) << t.table;
  }
}

}  // namespace
}  // namespace qor::erp
