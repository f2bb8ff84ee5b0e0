// frmHistory: a table's run history, its last runs as a list (newest first, a failure in red
// with its text as the tool tip) above a chart of the rows and the duration of each run over
// time, which the operator can save as a PNG picture. Opened from the table's context menu in
// the grid or the tree, or "History" in "&View"; modeless, one per table.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QString>
#include <QTableView>
#include <string>

#include "console/windows/history_model.h"
#include "localdb/connection.h"

QT_BEGIN_NAMESPACE
class QChartView;
QT_END_NAMESPACE

namespace qor::console {

// How many runs the window shows.
inline constexpr int kHistoryRuns = 200;

class frmHistory : public QDialog {
 public:
  // REQUIRES: `connection` outlives the window and stays open.
  frmHistory(const std::string& table, localdb::Connection& connection, QWidget* parent = nullptr);

  // Reads the table's runs again. A failure is shown in the window's place of the list.
  void Reload();
  // Saves the chart as a PNG picture at `file`; false when it cannot be written.
  bool SaveChart(const QString& file) const;

  const std::string& table() const { return table_; }
  HistoryModel& model() { return model_; }
  QChartView* chart() const { return chart_; }

 private:
  void RedrawChart();
  void AskAndSaveChart();

  std::string table_;
  localdb::Connection& connection_;
  HistoryModel model_;
  QTableView* list_ = nullptr;
  QChartView* chart_ = nullptr;
  QPushButton* save_ = nullptr;
};

}  // namespace qor::console
