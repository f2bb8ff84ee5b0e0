// Tree_Main's nodes as a model: the root "Service Scheduler Group", under it the five groups,
// under each its tables in the tree's order (console_catalogue.h). A node's text is its name;
// nodes have no keys or images. The view only shows it.
#pragma once

#include <QAbstractItemModel>
#include <QString>

namespace qor::console {

class TreeModel : public QAbstractItemModel {
 public:
  explicit TreeModel(QObject* parent = nullptr);

  QModelIndex Root() const;
  // The node named exactly `text` (case matters), or an invalid index.
  QModelIndex Find(const QString& text) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
};

}  // namespace qor::console
