#include "console/rules/console_catalogue.h"

#include <array>

namespace qor::console {
namespace {

constexpr std::string_view kMasterData = "Master Data";
constexpr std::string_view kConfigurationData = "Configuration Data";
constexpr std::string_view kServiceOrderData = "Service Order Data";
constexpr std::string_view kPlannedActivitiesData = "Planned Activities Data";
constexpr std::string_view kCommonData = "Common Data";

constexpr std::array<CatalogueTable, kCatalogueSize> kTables{{
    {"tsclm020", "Response Times", kMasterData},
    {"tsclm024", "Priority Time Scales", kMasterData},
    {"tsmdm030", "Service Types", kMasterData},
    {"tsmdm100", "Service Centers", kMasterData},
    {"tsmdm105", "Service Areas", kMasterData},
    {"tsmdm130", "Skills", kMasterData},
    {"tsmdm135", "Skills By Employee", kMasterData},
    {"tsmdm140", "Service Employees", kMasterData},
    {"tscfg220", "Configurations", kConfigurationData},
    {"tscfg200", "Objects", kConfigurationData},
    {"tssoc200", "Service Orders", kServiceOrderData},
    {"tssoc205", "Service Order Engineers", kServiceOrderData},
    {"tssoc210", "Service Order Activities", kServiceOrderData},
    {"tsspc200", "Planned Activities", kPlannedActivitiesData},
    {"tcccp030", "Calenders", kCommonData},
    {"tccom130", "Addresses", kCommonData},
    {"tcccp001", "Availability Type", kCommonData},
}};

// The tree lists the configuration data's objects before their configurations, unlike the
// grid, which keeps the catalogue's order.
constexpr std::array kMasterTree{0, 1, 2, 3, 4, 5, 6, 7};
constexpr std::array kConfigurationTree{9, 8};
constexpr std::array kServiceOrderTree{10, 11, 12};
constexpr std::array kPlannedActivitiesTree{13};
constexpr std::array kCommonTree{14, 15, 16};

constexpr CatalogueGroup kRoot{"Service Scheduler Group", 0, kCatalogueSize - 1, {}};
constexpr std::array<CatalogueGroup, 5> kGroups{{
    {kMasterData, 0, 7, kMasterTree},
    {kConfigurationData, 8, 9, kConfigurationTree},
    {kServiceOrderData, 10, 12, kServiceOrderTree},
    {kPlannedActivitiesData, 13, 13, kPlannedActivitiesTree},
    {kCommonData, 14, 16, kCommonTree},
}};

}  // namespace

std::span<const CatalogueTable> TableCatalogue() { return kTables; }

const CatalogueGroup& RootGroup() { return kRoot; }

std::span<const CatalogueGroup> CatalogueGroups() { return kGroups; }

std::optional<int> CatalogueIndex(std::string_view name) {
  for (int i = 0; i < kCatalogueSize; ++i) {
    if (kTables[i].name == name) return i;
  }
  return std::nullopt;
}

const CatalogueGroup* FindGroup(std::string_view name) {
  if (name == kRoot.name) return &kRoot;
  for (const CatalogueGroup& group : kGroups) {
    if (group.name == name) return &group;
  }
  return nullptr;
}

}  // namespace qor::console
