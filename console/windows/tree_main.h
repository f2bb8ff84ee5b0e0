// Tree_Main: the catalogue as a tree, the root "Service Scheduler Group" over the five groups
// and each group over its tables. A node's text is its name; nodes have no keys or images.
#pragma once

#include <QTreeWidget>

namespace qor::console {

class TreeMain : public QTreeWidget {
 public:
  // Builds the nodes; the root shows its groups.
  explicit TreeMain(QWidget* parent = nullptr);

  QTreeWidgetItem* Root() const { return topLevelItem(0); }
  // The node with exactly that text, or nullptr.
  QTreeWidgetItem* Node(const QString& text) const;
};

}  // namespace qor::console
