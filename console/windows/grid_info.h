// GridInfo: the detail grid, a view of the GridModel (the settings of a group's tables one row
// each under a row of headings). Row 0 and column 0 are fixed, in the headings' style; column 0
// also stays in place when the grid scrolls to the columns of the tables' work, as a grid's
// fixed column does (a view of the same model over it, showing that column alone).
#pragma once

#include <QTableView>
#include <array>
#include <optional>

#include "console/rules/table_settings.h"
#include "console/windows/grid_model.h"

namespace qor::console {

class GridInfo : public QTableView {
 public:
  // REQUIRES: `tables` and `operations` outlive the grid.
  GridInfo(const TableSettings& tables, const OperationsView& operations,
           QWidget* parent = nullptr);

  // show_Detail_info: the headings, then the tables `lower` to `upper` in index order.
  // REQUIRES: 0 <= lower <= upper < kCatalogueSize.
  void show_Detail_info(int lower, int upper);
  // The settings were loaded again, or the work of every table may have changed: the cells
  // follow.
  void Refresh() { model_.SettingsChanged(); }
  // The work of the table at catalogue index `index` changed.
  void TableChanged(int index) { model_.TableChanged(index); }

  // The widths of the design's five columns, in pixels; the columns of the work after them
  // keep theirs, and the grid scrolls to them.
  void SetColumnWidths(const std::array<int, 5>& widths);

  GridModel& grid_model() { return model_; }
  // The column whose right border is at `x` of the viewport (a few pixels either side), if any.
  std::optional<int> ColumnBorderAt(int x) const;
  // The text of the cell (empty when there is none).
  QString Cell(int row, int column) const;
  // The text of column 0 in `row` (empty when there is none).
  QString TableNameAt(int row) const { return Cell(row, 0); }
  // Column 0 is always in sight: only the other columns scroll to a cell.
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

 protected:
  // A double click on a column's border fits the column to its texts, as a grid's users
  // expect; anywhere else it is the grid's double click (the row's table opens).
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Lays the fixed column's view over column 0.
  void PlaceFixedColumn();

  GridModel model_;
  QTableView* fixed_ = nullptr;  // owned through Qt's parent chain
};

}  // namespace qor::console
