// The console's table catalogue: the seventeen ERP tables with their index, description and
// the tree group they are listed under. The index is the table's position everywhere in the
// console (settings, grid rows, timer); the tree lists each group's tables in an order of its
// own.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace qor::console {

inline constexpr int kCatalogueSize = 17;

struct CatalogueTable {
  std::string_view name;  // the ERP table and the local table
  std::string_view description;
  std::string_view group;
  // Where the tree lists the table among its group's: after every table of a lower rank, and in
  // catalogue order among tables of the same rank.
  int tree_rank = 0;
};

// A node of the tree above the tables: the root or one of the five groups. The grid shows the
// catalogue indexes `lower` to `upper` for it. The groups follow from the tables: each holds
// the tables that name it, which stand next to each other in the catalogue.
struct CatalogueGroup {
  std::string_view name;
  int lower = 0;
  int upper = 0;
  // The tables listed under the node in the tree, as catalogue indexes in tree order (empty
  // for the root, whose children are the groups).
  std::span<const int> tree_tables;
};

// The seventeen tables by index.
std::span<const CatalogueTable> TableCatalogue();

// The root "Service Scheduler Group" (all seventeen tables).
const CatalogueGroup& RootGroup();
// The five groups in tree order.
std::span<const CatalogueGroup> CatalogueGroups();

// The index of the table named exactly `name` (case matters), or nothing.
std::optional<int> CatalogueIndex(std::string_view name);
// The root or the group named exactly `name`, or nullptr.
const CatalogueGroup* FindGroup(std::string_view name);

}  // namespace qor::console
