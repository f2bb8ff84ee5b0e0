/*
 * The detail grid's view over its own GridModel, with a second QTableView (fixed_) laid over
 * column 0 so that column stays in place while the grid scrolls sideways. Both views share the
 * model and the selection model, and their vertical scroll bars drive each other, so rows line up
 * and a selection shows in both. The overlay follows column 0's width and the viewport's height:
 * it is placed again at construction, on each resize and whenever column 0 is resized. The
 * overlay's double clicks and context menu requests are passed on as the grid's own.
 */
#include "console/windows/grid_info.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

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
  // Only the work's columns get widths here, counted from kGridColumns; the design's columns get
  // theirs through SetColumnWidths.
  const int widths[kOperationsColumns] = {90, 80, 90, 220, 260};
  for (int c = 0; c < kOperationsColumns; ++c) setColumnWidth(kGridColumns + c, widths[c]);

  // A child of the grid, so Qt's parent chain deletes it; it reads the same model, so a reset
  // through ShowRange reaches both views.
  fixed_ = new QTableView(this);
  fixed_->setObjectName("GridInfoFixedColumn");
  fixed_->setModel(&model_);
  // A shared selection model: a row selected through either view is drawn selected in both.
  fixed_->setSelectionModel(selectionModel());
  fixed_->setFocusPolicy(Qt::NoFocus);
  fixed_->horizontalHeader()->hide();
  fixed_->verticalHeader()->hide();
  // Copies the grid's row height, which must already be set, so the overlay's rows sit exactly on
  // the grid's rows.
  fixed_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
  fixed_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fixed_->setWordWrap(false);
  // No scroll bars of its own: the overlay moves only through the link to the grid's vertical bar.
  fixed_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  fixed_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  fixed_->setFrameShape(QFrame::NoFrame);
  // The grid's viewport goes below the overlay, so the overlay is drawn over the viewport's column
  // 0.
  viewport()->stackUnder(fixed_);
  // Every column but 0 is hidden in the overlay; this runs again after each model reset so the
  // reset model gets the same hidden state.
  auto hide_columns = [this] {
    for (int c = 1; c < model_.columnCount(); ++c) fixed_->setColumnHidden(c, true);
  };
  hide_columns();
  connect(&model_, &QAbstractItemModel::modelReset, this, hide_columns);
  // Only column 0 concerns the overlay: dragging it to 150 pixels makes the overlay's column and
  // the overlay itself 150 pixels wide.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int column, int, int width) {
            if (column != 0) return;
            fixed_->setColumnWidth(0, width);
            PlaceFixedColumn();
          });
  // Linked both ways; QAbstractSlider::setValue emits valueChanged only when the value changes, so
  // the pair does not loop.
  connect(fixed_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
          &QAbstractSlider::setValue);
  connect(verticalScrollBar(), &QAbstractSlider::valueChanged, fixed_->verticalScrollBar(),
          &QAbstractSlider::setValue);
  // The fixed column is part of the grid: its double click is the grid's.
  connect(fixed_, &QTableView::doubleClicked, this, &QTableView::doubleClicked);
  // A right click on the fixed column asks for the grid's own context menu.
  connect(fixed_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    emit customContextMenuRequested(fixed_->mapTo(viewport(), at));
  });
  // Without the custom policy the overlay would not emit customContextMenuRequested at all.
  fixed_->setContextMenuPolicy(Qt::CustomContextMenu);
  PlaceFixedColumn();
}

void GridInfo::PlaceFixedColumn() {
  // Inset by the frame's width so the overlay sits inside the grid's border; its height is the
  // viewport's, so it never covers the horizontal scroll bar.
  fixed_->setGeometry(frameWidth(), frameWidth(), columnWidth(0), viewport()->height());
}

void GridInfo::resizeEvent(QResizeEvent* event) {
  // The base resize goes first, so the viewport height used for the overlay is the new one.
  QTableView::resizeEvent(event);
  PlaceFixedColumn();
}

void GridInfo::scrollTo(const QModelIndex& index, ScrollHint hint) {
  // A cell under the fixed column is scrolled out from under it.
  if (index.column() > 0) QTableView::scrollTo(index, hint);
}

void GridInfo::SetColumnWidths(const std::array<int, 5>& widths) {
  // Columns 0 to 4; setting column 0 this way also fires sectionResized, which widens or narrows
  // the overlay.
  for (int c = 0; c < static_cast<int>(widths.size()); ++c) {
    setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
  }
}

// A model reset: the views reread the row count, and the overlay hides its columns again.
void GridInfo::show_Detail_info(int lower, int upper) { model_.ShowRange(lower, upper); }

std::optional<int> GridInfo::ColumnBorderAt(int x) const {
  constexpr int kGrip = 3;
  // The first column whose border lies within the grip wins: with column 0 at position 0 and 100
  // pixels wide, any x from 97 to 103 gives 0.
  for (int c = 0; c < model_.columnCount(); ++c) {
    const int border = columnViewportPosition(c) + columnWidth(c);
    if (x >= border - kGrip && x <= border + kGrip) return c;
  }
  return std::nullopt;
}

void GridInfo::mouseDoubleClickEvent(QMouseEvent* event) {
  // The event's position is in viewport coordinates, as columnViewportPosition is; double clicks
  // on the overlay go to fixed_, not here.
  if (std::optional<int> column = ColumnBorderAt(event->position().toPoint().x())) {
    resizeColumnToContents(*column);
    event->accept();
    return;
  }
  QTableView::mouseDoubleClickEvent(event);
}

QString GridInfo::Cell(int row, int column) const {
  // A row or column outside the model gives an invalid index, whose data is an empty QVariant and
  // so an empty string.
  return model_.index(row, column).data().toString();
}

}  // namespace qor::console
