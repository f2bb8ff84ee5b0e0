// The detail grid as a model: row 0 the headings, then one row per catalogue table of the range
// shown, each cell the rules' text (detail_grid.h) for the loaded settings, then the columns of
// the tables' work (operations_view.h): the last run (a failure in red, its text as the tool
// tip), the copy in progress and the claim's owner. Row 0 and column 0 are fixed: drawn in the
// headings' style and not selectable; each heading is also its own tool tip, since a column's
// share of the grid may cut it. The view only shows it.
#pragma once

#include <QAbstractTableModel>
#include <optional>

#include "console/rules/operations_view.h"
#include "console/rules/table_settings.h"

namespace qor::console {

class GridModel : public QAbstractTableModel {
 public:
  // REQUIRES: `tables` and `operations` outlive the model.
  GridModel(const TableSettings& tables, const OperationsView& operations,
            QObject* parent = nullptr);

  // `show_Detail_info`: the headings and the tables `lower` to `upper` in index order.
  // REQUIRES: 0 <= lower <= upper < kCatalogueSize.
  void ShowRange(int lower, int upper);
  // The settings were loaded or saved, or the work changed: every cell is read again.
  void SettingsChanged();
  // The work of the table at catalogue index `index` changed: its row is read again.
  void TableChanged(int index);

  int lower() const { return lower_; }
  int upper() const { return upper_; }
  // The catalogue index of the table in `row`, or nothing for the headings' row.
  std::optional<int> TableIndex(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  const TableSettings& tables_;
  const OperationsView& operations_;
  int lower_ = 0;
  int upper_ = -1;  // nothing shown yet
};

}  // namespace qor::console
