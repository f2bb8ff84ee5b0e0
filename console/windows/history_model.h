// A table's run history as a model: its runs newest first, one row each (start, end, method,
// outcome, counts, rows after, duration, longest lock wait, host, process); a run that did not
// go as wanted in red, its failure as the tool tip of its row. The view only shows it.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "operations/run_history.h"

namespace qor::console {

class HistoryModel : public QAbstractTableModel {
 public:
  explicit HistoryModel(QObject* parent = nullptr);

  // The runs to show, newest first.
  void SetRuns(std::vector<operations::JobRun> runs);
  const std::vector<operations::JobRun>& runs() const { return runs_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  std::vector<operations::JobRun> runs_;
};

}  // namespace qor::console
