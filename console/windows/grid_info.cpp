#include "console/windows/grid_info.h"

#include <QHeaderView>
#include <QMouseEvent>

#include "console/rules/detail_grid.h"

namespace qor::console {

GridInfo::GridInfo(const TableSettings& tables, const OperationsView& operations, QWidget* parent)
    : QTableView(parent), model_(tables, operations, this) {
  setObjectName("GridInfo");
  setModel(&model_);
  // Row 0 and column 0 are cells of the grid, not headers: a double click on them counts.
  horizontalHeader()->hide();
  verticalHeader()->hide();
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setWordWrap(false);
  // One line of text a row, as the grid's rows are; the design's columns share the grid's
  // width, and the work's columns stand after them.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  const int widths[kOperationsColumns] = {90, 80, 90, 220, 260};
  for (int c = 0; c < kOperationsColumns; ++c) setColumnWidth(kGridColumns + c, widths[c]);
}

void GridInfo::SetColumnWidths(const std::array<int, 5>& widths) {
  for (int c = 0; c < static_cast<int>(widths.size()); ++c) {
    setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
  }
}

void GridInfo::show_Detail_info(int lower, int upper) { model_.ShowRange(lower, upper); }

std::optional<int> GridInfo::ColumnBorderAt(int x) const {
  constexpr int kGrip = 3;
  for (int c = 0; c < model_.columnCount(); ++c) {
    const int border = columnViewportPosition(c) + columnWidth(c);
    if (x >= border - kGrip && x <= border + kGrip) return c;
  }
  return std::nullopt;
}

void GridInfo::mouseDoubleClickEvent(QMouseEvent* event) {
  if (std::optional<int> column = ColumnBorderAt(event->position().toPoint().x())) {
    resizeColumnToContents(*column);
    event->accept();
    return;
  }
  QTableView::mouseDoubleClickEvent(event);
}

QString GridInfo::Cell(int row, int column) const {
  return model_.index(row, column).data().toString();
}

}  // namespace qor::console
