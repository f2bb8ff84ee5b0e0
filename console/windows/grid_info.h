// GridInfo: the detail grid, a view of the GridModel (the settings of a group's tables one row
// each under a row of headings). Row 0 and column 0 are fixed, in the headings' style.
#pragma once

#include <QTableView>
#include <array>
#include <optional>

#include "console/rules/table_settings.h"
#include "console/windows/grid_model.h"

namespace qor::console {

class GridInfo : public QTableView {
 public:
  // REQUIRES: `tables` outlives the grid.
  explicit GridInfo(const TableSettings& tables, QWidget* parent = nullptr);

  // show_Detail_info: the headings, then the tables `lower` to `upper` in index order.
  // REQUIRES: 0 <= lower <= upper < kCatalogueSize.
  void show_Detail_info(int lower, int upper);
  // The settings were loaded again: the cells follow.
  void Refresh() { model_.SettingsChanged(); }

  // The widths of the five columns, in pixels.
  void SetColumnWidths(const std::array<int, 5>& widths);

  GridModel& grid_model() { return model_; }
  // The column whose right border is at `x` of the viewport (a few pixels either side), if any.
  std::optional<int> ColumnBorderAt(int x) const;
  // The text of the cell (empty when there is none).
  QString Cell(int row, int column) const;
  // The text of column 0 in `row` (empty when there is none).
  QString TableNameAt(int row) const { return Cell(row, 0); }

 protected:
  // A double click on a column's border fits the column to its texts, as a grid's users
  // expect; anywhere else it is the grid's double click (the row's table opens).
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  GridModel model_;
};

}  // namespace qor::console
