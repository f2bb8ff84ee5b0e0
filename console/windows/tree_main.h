// Tree_Main: the catalogue as a tree, a view of the TreeModel: the root "Service Scheduler
// Group" over the five groups and each group over its tables.
#pragma once

#include <QTreeView>

#include "console/windows/tree_model.h"

namespace qor::console {

class TreeMain : public QTreeView {
 public:
  // Builds the nodes; the root shows its groups.
  explicit TreeMain(QWidget* parent = nullptr);

  QModelIndex Root() const { return model_.Root(); }
  // The node with exactly that text, or an invalid index.
  QModelIndex Node(const QString& text) const { return model_.Find(text); }
  // The text of a node.
  static QString Text(const QModelIndex& node) { return node.data().toString(); }

 private:
  TreeModel model_;
};

}  // namespace qor::console
