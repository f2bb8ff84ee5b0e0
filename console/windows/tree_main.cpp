#include "console/windows/tree_main.h"

#include <QHeaderView>

#include "console/rules/console_catalogue.h"

namespace qor::console {
namespace {

QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, std::string_view name) {
  auto* node = new QTreeWidgetItem(parent);
  node->setText(0, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  return node;
}

}  // namespace

TreeMain::TreeMain(QWidget* parent) : QTreeWidget(parent) {
  setObjectName("Tree_Main");
  setColumnCount(1);
  header()->hide();
  const std::string_view root_name = RootGroup().name;
  auto* root = new QTreeWidgetItem(this);
  root->setText(0, QString::fromUtf8(root_name.data(), static_cast<qsizetype>(root_name.size())));
  for (const CatalogueGroup& group : CatalogueGroups()) {
    QTreeWidgetItem* node = AddNode(root, group.name);
    for (int index : group.tree_tables) AddNode(node, TableCatalogue()[index].name);
  }
  // Shown with the groups open to a click; built before any handler is connected.
  root->setExpanded(true);
}

QTreeWidgetItem* TreeMain::Node(const QString& text) const {
  const QList<QTreeWidgetItem*> found =
      findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.first();
}

}  // namespace qor::console
