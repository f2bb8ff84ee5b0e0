/*
 * Holds the fixed table catalogue and derives the tree's groups from it once. The tables are a
 * constant array, and each table's index is its position. The groups are built on first use by a
 * function-local static that walks the array: it opens a new group whenever the group name
 * changes, and records each group's index range and tree order. Each group's tree_tables span
 * points into that same static's trees vectors, so the spans stay valid for the life of the
 * program. Lookups scan linearly and compare names exactly.
 */
#include "console/rules/console_catalogue.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qor::console {
namespace {

constexpr std::string_view kMasterData = "Master Data";
constexpr std::string_view kConfigurationData = "Configuration Data";
constexpr std::string_view kServiceOrderData = "Service Order Data";
constexpr std::string_view kPlannedActivitiesData = "Planned Activities Data";
constexpr std::string_view kCommonData = "Common Data";

// The tree lists the configuration data's objects before their configurations, unlike the
// grid, which keeps the catalogue's order.
constexpr int kListedLater = 1;

// Tables of one group must stand together. A group name that comes back after another group would
// start a second group with the same name.
constexpr std::array<CatalogueTable, kCatalogueSize> kTables{{
    {"tsclm020", "Response Times", kMasterData},
    {"tsclm024", "Priority Time Scales", kMasterData},
    {"tsmdm030", "Service Types", kMasterData},
    {"tsmdm100", "Service Centers", kMasterData},
    {"tsmdm105", "Service Areas", kMasterData},
    {"tsmdm130", "Skills", kMasterData},
    {"tsmdm135", "Skills By Employee", kMasterData},
    {"tsmdm140", "Service Employees", kMasterData},
    {"tscfg220", "Configurations", kConfigurationData, kListedLater},
    {"tscfg200", "Objects", kConfigurationData},
    {"tssoc200", "Service Orders", kServiceOrderData},
    {"tssoc205", "Service Order Engineers", kServiceOrderData},
    {"tssoc210", "Service Order Activities", kServiceOrderData},
    {"tsspc200", "Planned Activities", kPlannedActivitiesData},
    {"tcccp030", "Calenders", kCommonData},
    {"tccom130", "Addresses", kCommonData},
    {"tcccp001", "Availability Type", kCommonData},
}};

// The root spans every index and lists no tables of its own, because its children are the groups.
constexpr CatalogueGroup kRoot{"Service Scheduler Group", 0, kCatalogueSize - 1, {}};

// The groups as the tables name them, in the order of their first table.
struct Groups {
  std::vector<CatalogueGroup> groups;
  std::vector<std::vector<int>> trees;  // each group's tree order; the groups' spans point here

  Groups() {
    for (int index = 0; index < kCatalogueSize; ++index) {
      const CatalogueTable& table = kTables[static_cast<std::size_t>(index)];
      if (groups.empty() || groups.back().name != table.group) {
        groups.push_back({table.group, index, index, {}});
        trees.emplace_back();
      }
      // Each table extends the current group's range. For Configuration Data, upper goes from 8 to
      // 9.
      groups.back().upper = index;
      trees.back().push_back(index);
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
      // The stable sort keeps catalogue order among equal ranks. Configuration Data holds indexes
      // 8 (rank 1) and 9 (rank 0), so its tree order becomes 9 then 8.
      std::stable_sort(trees[g].begin(), trees[g].end(), [](int a, int b) {
        return kTables[static_cast<std::size_t>(a)].tree_rank <
               kTables[static_cast<std::size_t>(b)].tree_rank;
      });
      // The span points into trees[g]. It stays valid because trees is fully built before this
      // loop and is never resized afterwards.
      groups[g].tree_tables = trees[g];
    }
  }
};

const Groups& DerivedGroups() {
  // Built on the first call. C++ guarantees that a function-local static is initialized only once,
  // even with concurrent callers.
  static const Groups groups;
  return groups;
}

}  // namespace

std::span<const CatalogueTable> TableCatalogue() { return kTables; }

const CatalogueGroup& RootGroup() { return kRoot; }

std::span<const CatalogueGroup> CatalogueGroups() { return DerivedGroups().groups; }

std::optional<int> CatalogueIndex(std::string_view name) {
  for (int i = 0; i < kCatalogueSize; ++i) {
    if (kTables[i].name == name) return i;
  }
  return std::nullopt;
}

const CatalogueGroup* FindGroup(std::string_view name) {
  // The root is checked first because it is not among CatalogueGroups.
  if (name == kRoot.name) return &kRoot;
  for (const CatalogueGroup& group : CatalogueGroups()) {
    if (group.name == name) return &group;
  }
  return nullptr;
}

}  // namespace qor::console
