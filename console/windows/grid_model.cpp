/*
 * Serves the detail grid from the settings and the work view, both held by reference and read at
 * each cell request. Row 0 holds the headings and rows 1 on the tables lower_ to upper_, so row r
 * is catalogue index lower_ + r - 1. ShowRange changes the range under a model reset;
 * SettingsChanged and TableChanged only emit dataChanged so the views read the cells again. Texts
 * come from the rules' GridRowTexts and OperationsTexts; the other roles mark the fixed cells and
 * a last run that did not go well.
 */
#include "console/windows/grid_model.h"

#include <QApplication>
#include <QBrush>
#include <QPalette>

#include "console/rules/detail_grid.h"

namespace qor::console {

namespace {

// The design's columns first, then the columns of the tables' work.
constexpr int kAllColumns = kGridColumns + kOperationsColumns;
// The first of the work's columns holds the last run's outcome.
constexpr int kOutcomeColumn = kGridColumns;

QString Heading(int column) {
  // Columns below kGridColumns take the design's headings; the rest index the work's headings from
  // zero.
  const std::string_view heading =
      column < kGridColumns ? kGridHeadings[static_cast<std::size_t>(column)]
                            : kOperationsHeadings[static_cast<std::size_t>(column - kGridColumns)];
  // Converted with the view's explicit size, as a string_view need not end in a null.
  return QString::fromUtf8(heading.data(), static_cast<qsizetype>(heading.size()));
}

}  // namespace

GridModel::GridModel(const TableSettings& tables, const OperationsView& operations, QObject* parent)
    : QAbstractTableModel(parent), tables_(tables), operations_(operations) {}

void GridModel::ShowRange(int lower, int upper) {
  // A reset rather than dataChanged, since the number of rows may change with the range.
  beginResetModel();
  lower_ = lower;
  upper_ = upper;
  endResetModel();
}

void GridModel::SettingsChanged() {
  // Nothing shown yet (upper_ below lower_) means no rows, and so no valid index to name in the
  // signal.
  if (rowCount() == 0) return;
  emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void GridModel::TableChanged(int index) {
  // A table outside the shown range has no row, so there is nothing to signal.
  if (index < lower_ || index > upper_) return;
  // With lower_ 5, table 7 is in row 3: row 1 is table 5 and row 2 table 6.
  const int row = index - lower_ + 1;
  emit dataChanged(this->index(row, 0), this->index(row, columnCount() - 1));
}

std::optional<int> GridModel::TableIndex(int row) const {
  // With lower_ 5 and upper_ 9, rows 1 to 5 give tables 5 to 9; row 0 and row 6 give nothing.
  if (row < 1 || row > upper_ - lower_ + 1) return std::nullopt;
  return lower_ + row - 1;
}

int GridModel::rowCount(const QModelIndex& parent) const {
  // A flat table: no children under any index; the initial empty range shows not even the
  // headings.
  if (parent.isValid() || upper_ < lower_) return 0;
  // The tables plus the headings row: the range 0 to 16 gives 17 tables and 18 rows.
  return upper_ - lower_ + 2;
}

int GridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kAllColumns;
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int row = index.row();
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole: {
      if (row == 0) return Heading(column);
      std::optional<int> table = TableIndex(row);
      if (!table) return {};
      if (column < kGridColumns) {
        // The whole row's texts are built for each cell asked for, and the column picks one.
        return QString::fromStdString(
            GridRowTexts(tables_, *table)[static_cast<std::size_t>(column)]);
      }
      return QString::fromStdString(
          OperationsTexts(operations_[*table])[static_cast<std::size_t>(column - kGridColumns)]);
    }
    case Qt::ToolTipRole: {
      // A heading cut by its column's share of the grid is read whole here.
      if (row == 0) return Heading(column);
      // A failed run's outcome shows what failed it.
      std::optional<int> table = TableIndex(row);
      // The tool tip shows only when the table has a last run and that run recorded a failure
      // text.
      if (table && column == kOutcomeColumn && operations_[*table].last_run &&
          !operations_[*table].last_run->failure.empty()) {
        return QString::fromStdString(operations_[*table].last_run->failure);
      }
      return {};
    }
    case Qt::ForegroundRole: {
      std::optional<int> table = TableIndex(row);
      // Only the outcome cell turns red, and only when a last run exists and its outcome is not
      // good.
      if (table && column == kOutcomeColumn && operations_[*table].last_run &&
          !operations::OutcomeIsGood(operations_[*table].last_run->outcome)) {
        return QBrush(QColor(0xFF, 0x00, 0x00));
      }
      return {};
    }
    case Qt::TextAlignmentRole:
      // The last update stands at the bottom left of its cell.
      if (column == 4) return int(Qt::AlignLeft | Qt::AlignBottom);
      return {};
    case Qt::BackgroundRole:
      // The fixed cells take the palette's button brush, so they look like headers.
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
  // Only cells of table rows in columns past 0 can be selected.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace qor::console
