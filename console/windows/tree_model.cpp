/*
 * Serves the fixed catalogue as a read-only tree of three levels without storing any nodes. Each
 * index carries an id that marks it as the root, a group or a table, and index, parent, rowCount
 * and data decode that id against CatalogueGroups and TableCatalogue on every call. A group's row
 * is its place among the groups. A table's row is its place in its group's tree_tables, which
 * TreePlace finds by search. Find builds the same ids, so the indexes it returns compare equal to
 * those that index() builds.
 */
#include "console/windows/tree_model.h"

#include "console/rules/console_catalogue.h"

namespace qor::console {
namespace {

// A node's id: the root, a group by its place among the groups, or a table by its catalogue
// index.
constexpr quintptr kRootId = 1;
// Group ids run from 2 up to 99 and table ids start at 100, so IsGroup can tell them apart by
// range alone; for example, group 3 gets id 5 and catalogue entry 7 gets id 107.
constexpr quintptr kFirstGroupId = 2;
constexpr quintptr kFirstTableId = 100;

bool IsGroup(quintptr id) { return id >= kFirstGroupId && id < kFirstTableId; }
int GroupOf(quintptr id) { return static_cast<int>(id - kFirstGroupId); }
int TableOf(quintptr id) { return static_cast<int>(id - kFirstTableId); }

// Takes the length from the string_view, so the name needs no terminating null.
QString Text(std::string_view name) {
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// The group that lists the table and the table's row under it.
std::pair<int, int> TreePlace(int table) {
  // Groups are searched in order and the first group listing the table wins; a table that no group
  // lists gives {-1, -1}.
  const auto groups = CatalogueGroups();
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const auto& tree = groups[g].tree_tables;
    for (std::size_t row = 0; row < tree.size(); ++row) {
      if (tree[row] == table) return {static_cast<int>(g), static_cast<int>(row)};
    }
  }
  return {-1, -1};
}

}  // namespace

TreeModel::TreeModel(QObject* parent) : QAbstractItemModel(parent) {}

// The only top-level row, matching rowCount(invalid) == 1.
QModelIndex TreeModel::Root() const { return createIndex(0, 0, kRootId); }

QModelIndex TreeModel::Find(const QString& text) const {
  // The comparison is byte for byte, so case matters. The root is tried first, then the groups,
  // then the tables, so a name shared by two levels resolves to the earlier one.
  const std::string name = text.toStdString();
  if (name == RootGroup().name) return Root();
  const auto groups = CatalogueGroups();
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].name == name) return createIndex(static_cast<int>(g), 0, kFirstGroupId + g);
  }
  if (std::optional<int> table = CatalogueIndex(name)) {
    // The row comes from TreePlace, so this index equals the one index() builds under the table's
    // group.
    return createIndex(TreePlace(*table).second, 0, kFirstTableId + *table);
  }
  return {};
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const {
  // Bounds are checked against rowCount(parent) first, so the tree_tables lookup below never reads
  // past a group's end.
  if (column != 0 || row < 0 || row >= rowCount(parent)) return {};
  if (!parent.isValid()) return Root();
  // Row 2 under the root becomes group id 4.
  if (parent.internalId() == kRootId) return createIndex(row, 0, kFirstGroupId + row);
  const CatalogueGroup& group =
      CatalogueGroups()[static_cast<std::size_t>(GroupOf(parent.internalId()))];
  return createIndex(row, 0, kFirstTableId + group.tree_tables[static_cast<std::size_t>(row)]);
}

QModelIndex TreeModel::parent(const QModelIndex& child) const {
  // The root and invalid indexes both have no parent.
  if (!child.isValid() || child.internalId() == kRootId) return {};
  if (IsGroup(child.internalId())) return Root();
  // The group is found again by search on each call, so the cost grows with the catalogue.
  const int group = TreePlace(TableOf(child.internalId())).first;
  return createIndex(group, 0, kFirstGroupId + group);
}

int TreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return 1;
  // Only column 0 has children.
  if (parent.column() != 0) return 0;
  if (parent.internalId() == kRootId) return static_cast<int>(CatalogueGroups().size());
  if (IsGroup(parent.internalId())) {
    return static_cast<int>(
        CatalogueGroups()[static_cast<std::size_t>(GroupOf(parent.internalId()))]
            .tree_tables.size());
  }
  // Table ids, 100 and up, are leaves.
  return 0;
}

int TreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TreeModel::data(const QModelIndex& index, int role) const {
  // Any role other than display gives an invalid QVariant, so the view falls back to its defaults.
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  const quintptr id = index.internalId();
  if (id == kRootId) return Text(RootGroup().name);
  if (IsGroup(id)) return Text(CatalogueGroups()[static_cast<std::size_t>(GroupOf(id))].name);
  // Any id that is neither the root nor a group is a table.
  return Text(TableCatalogue()[static_cast<std::size_t>(TableOf(id))].name);
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const {
  // Every valid node is enabled and selectable but never editable.
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace qor::console
