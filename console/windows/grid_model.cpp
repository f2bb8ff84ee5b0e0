#include "console/windows/grid_model.h"

#include <QApplication>
#include <QBrush>
#include <QPalette>

#include "console/rules/detail_grid.h"

namespace qor::console {

GridModel::GridModel(const TableSettings& tables, QObject* parent)
    : QAbstractTableModel(parent), tables_(tables) {}

void GridModel::ShowRange(int lower, int upper) {
  beginResetModel();
  lower_ = lower;
  upper_ = upper;
  endResetModel();
}

void GridModel::SettingsChanged() {
  if (rowCount() == 0) return;
  emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

std::optional<int> GridModel::TableIndex(int row) const {
  if (row < 1 || row > upper_ - lower_ + 1) return std::nullopt;
  return lower_ + row - 1;
}

int GridModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || upper_ < lower_) return 0;
  return upper_ - lower_ + 2;
}

int GridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kGridColumns;
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int row = index.row();
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole: {
      if (row == 0) return QString::fromUtf8(kGridHeadings[static_cast<std::size_t>(column)]);
      std::optional<int> table = TableIndex(row);
      if (!table) return {};
      return QString::fromStdString(
          GridRowTexts(tables_, *table)[static_cast<std::size_t>(column)]);
    }
    case Qt::ToolTipRole:
      // A heading cut by its column's share of the grid is read whole here.
      if (row == 0) return QString::fromUtf8(kGridHeadings[static_cast<std::size_t>(column)]);
      return {};
    case Qt::TextAlignmentRole:
      // The last update stands at the bottom left of its cell.
      if (column == 4) return int(Qt::AlignLeft | Qt::AlignBottom);
      return {};
    case Qt::BackgroundRole:
      if (row == 0 || column == 0) return QApplication::palette().button();
      return {};
    default:
      return {};
  }
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // The fixed cells take a double click (it names a table, or nothing) but no selection.
  if (index.row() == 0 || index.column() == 0) return Qt::ItemIsEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace qor::console
