// The detail grid as a model: row 0 the headings, then one row per catalogue table of the range
// shown, each cell the rules' text (detail_grid.h) for the loaded settings. Row 0 and column 0
// are fixed: drawn in the headings' style and not selectable; each heading is also its own tool
// tip, since a column's share of the grid may cut it. The view only shows it.
#pragma once

#include <QAbstractTableModel>
#include <optional>

#include "console/rules/table_settings.h"

namespace qor::console {

class GridModel : public QAbstractTableModel {
 public:
  // REQUIRES: `tables` outlives the model.
  explicit GridModel(const TableSettings& tables, QObject* parent = nullptr);

  // `show_Detail_info`: the headings and the tables `lower` to `upper` in index order.
  // REQUIRES: 0 <= lower <= upper < kCatalogueSize.
  void ShowRange(int lower, int upper);
  // The settings were loaded or saved: every cell is read again.
  void SettingsChanged();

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
  int lower_ = 0;
  int upper_ = -1;  // nothing shown yet
};

}  // namespace qor::console
