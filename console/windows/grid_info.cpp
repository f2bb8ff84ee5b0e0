#include "console/windows/grid_info.h"

#include <QHeaderView>

#include "common/sync_method.h"

namespace qor::console {
namespace {

constexpr std::array<const char*, 5> kHeadings{"Table Name", "Auto Synchronize", "Sync Method",
                                               "Sync Interval [Min]", "Last Update Time"};

}  // namespace

GridInfo::GridInfo(QWidget* parent) : QTableWidget(parent) {
  setObjectName("GridInfo");
  setColumnCount(static_cast<int>(kHeadings.size()));
  // Row 0 and column 0 are cells of the grid, not headers: a double click on them counts.
  horizontalHeader()->hide();
  verticalHeader()->hide();
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setWordWrap(false);
  // One line of text a row, as the grid's rows are; the columns share the grid's width.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void GridInfo::SetColumnWidths(const std::array<int, 5>& widths) {
  for (int c = 0; c < columnCount(); ++c) setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
}

void GridInfo::show_Detail_info(const TableSettings& tables, int lower, int upper) {
  clearContents();
  setRowCount(upper - lower + 2);
  const QBrush fixed = palette().button();
  auto put = [&](int row, int column, const std::string& text) {
    auto* item = new QTableWidgetItem(QString::fromStdString(text));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (row == 0 || column == 0) {
      item->setBackground(fixed);
      item->setFlags(Qt::ItemIsEnabled);
    }
    if (column == 4) item->setTextAlignment(Qt::AlignLeft | Qt::AlignBottom);
    setItem(row, column, item);
  };
  for (int c = 0; c < columnCount(); ++c) put(0, c, kHeadings[static_cast<std::size_t>(c)]);
  int row = 1;
  for (int index = lower; index <= upper; ++index, ++row) {
    const TableEntry& e = tables[index];
    put(row, 0, std::string(TableCatalogue()[index].name));
    put(row, 1, e.reqd == 1 ? "Yes" : "No");
    put(row, 2, SyncMethodName(e.syme));
    put(row, 3, std::to_string(e.freq));
    put(row, 4, LastUpdateText(e.lutm));
  }
}

QString GridInfo::TableNameAt(int row) const {
  const QTableWidgetItem* cell = item(row, 0);
  return cell != nullptr ? cell->text() : QString();
}

}  // namespace qor::console
