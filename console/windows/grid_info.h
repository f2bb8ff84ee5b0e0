// GridInfo: the detail grid, the settings of a group's tables one row each under a row of
// headings. Row 0 and column 0 are fixed, in the headings' style.
#pragma once

#include <QTableWidget>
#include <array>

#include "console/rules/table_settings.h"

namespace qor::console {

class GridInfo : public QTableWidget {
 public:
  explicit GridInfo(QWidget* parent = nullptr);

  // show_Detail_info: the headings, then the entries `lower` to `upper` in index order: the
  // table name, "Yes" or "No", the method's name, the interval, the last update.
  // REQUIRES: 0 <= lower <= upper < kCatalogueSize.
  void show_Detail_info(const TableSettings& tables, int lower, int upper);

  // The widths of the five columns, in pixels.
  void SetColumnWidths(const std::array<int, 5>& widths);

  // The text of column 0 in `row` (empty when there is none).
  QString TableNameAt(int row) const;
};

}  // namespace qor::console
