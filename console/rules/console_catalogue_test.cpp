/*
 * Checks the shape of the catalogue. The console's table names must match the ERP layer's
 * catalogue. The derived groups must split the indexes into consecutive ranges in the expected
 * order, with tree lists holding exactly each range. The one reordered group must list its tables
 * as intended, and name lookups must be exact. Only the constant catalogue and the groups built
 * from it are read, so no database is needed.
 */
#include "console/rules/console_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "erp/catalogue.h"

namespace qor::console {
namespace {

// The console lists exactly the tables that the ERP layer serves, each once.
TEST(TableCatalogueTest, HoldsEachErpTableOnce) {
  std::set<std::string> console;
  for (const CatalogueTable& table : TableCatalogue()) console.emplace(table.name);
  std::set<std::string> erp;
  // Comparing the sets catches a table missing on either side. The size checks catch a duplicate
  // in the console's list, which a set would hide.
  for (const erp::TableDef& table : erp::ErpCatalogue()) erp.insert(table.table);
  EXPECT_EQ(TableCatalogue().size(), std::size_t{kCatalogueSize});
  EXPECT_EQ(console.size(), std::size_t{kCatalogueSize});
  EXPECT_EQ(console, erp);
}

// Every index belongs to the one group whose range holds it, the groups follow each other
// without gap, and each group's tree lists exactly its range.
TEST(TableCatalogueTest, GroupsCoverTheCatalogueInRanges) {
  EXPECT_EQ(RootGroup().lower, 0);
  EXPECT_EQ(RootGroup().upper, kCatalogueSize - 1);
  int next = 0;
  for (const CatalogueGroup& group : CatalogueGroups()) {
    SCOPED_TRACE(std::string(group.name));
    // Each group must start right after the previous one ends, so there are neither gaps nor
    // overlaps.
    EXPECT_EQ(group.lower, next);
    EXPECT_LE(group.lower, group.upper);
    next = group.upper + 1;
    for (int index = group.lower; index <= group.upper; ++index) {
      EXPECT_EQ(TableCatalogue()[index].group, group.name) << index;
    }
    std::vector<int> tree(group.tree_tables.begin(), group.tree_tables.end());
    // The tree order is sorted away here, so this check covers only which tables a group lists.
    // The order is checked in the next test.
    std::sort(tree.begin(), tree.end());
    std::vector<int> range;
    for (int index = group.lower; index <= group.upper; ++index) range.push_back(index);
    EXPECT_EQ(tree, range);
  }
  // The last group has to end at the last index.
  EXPECT_EQ(next, kCatalogueSize);
  // Each group once, in the tree's order: its tables stand together in the catalogue.
  std::vector<std::string> names;
  for (const CatalogueGroup& group : CatalogueGroups()) names.emplace_back(group.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Master Data", "Configuration Data",
                                             "Service Order Data", "Planned Activities Data",
                                             "Common Data"}));
}

TEST(TableCatalogueTest, TheTreeListsObjectsBeforeConfigurations) {
  const CatalogueGroup* configuration = FindGroup("Configuration Data");
  ASSERT_NE(configuration, nullptr);
  ASSERT_EQ(configuration->tree_tables.size(), 2u);
  EXPECT_EQ(TableCatalogue()[configuration->tree_tables[0]].name, "tscfg200");
  EXPECT_EQ(TableCatalogue()[configuration->tree_tables[1]].name, "tscfg220");
  // The catalogue indexes keep tscfg220 before tscfg200, the reverse of the tree order.
  EXPECT_EQ(CatalogueIndex("tscfg220"), 8);
  EXPECT_EQ(CatalogueIndex("tscfg200"), 9);
}

TEST(TableCatalogueTest, NamesAreFoundExactly) {
  struct Case {
    const char* name;
    std::optional<int> index;
    const char* group;  // nullptr: no group
  };
  const Case cases[] = {
      {"tsclm020", 0, nullptr},
      {"tcccp030", 14, nullptr},
      {"tcccp001", 16, nullptr},
      {"TSMDM030", std::nullopt, nullptr},  // case matters
      {"tsmdm030 ", std::nullopt, nullptr},
      {"Service Scheduler Group", std::nullopt, "Service Scheduler Group"},
      {"Common Data", std::nullopt, "Common Data"},
      {"common data", std::nullopt, nullptr},
      {"", std::nullopt, nullptr},
  };
  // No table name is a group name, so each case expects at most one of the two lookups to succeed.
  for (const Case& c : cases) {
    EXPECT_EQ(CatalogueIndex(c.name), c.index) << c.name;
    const CatalogueGroup* group = FindGroup(c.name);
    EXPECT_EQ(group == nullptr ? std::string("none") : std::string(group->name),
              c.group == nullptr ? std::string("none") : std::string(c.group))
        << c.name;
  }
  // Descriptions are checked verbatim, by index.
  EXPECT_EQ(TableCatalogue()[14].description, "Calenders");
  EXPECT_EQ(TableCatalogue()[16].description, "Availability Type");
}

}  // namespace
}  // namespace qor::console
