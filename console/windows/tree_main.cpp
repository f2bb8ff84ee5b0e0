#include "console/windows/tree_main.h"

#include <QHeaderView>

namespace qor::console {

TreeMain::TreeMain(QWidget* parent) : QTreeView(parent), model_(this) {
  setObjectName("Tree_Main");
  setModel(&model_);
  setHeaderHidden(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Shown with the groups open to a click; expanded before any handler is connected.
  expand(Root());
}

}  // namespace qor::console
