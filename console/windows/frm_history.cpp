/*
 * Shows one table's recent runs. The constructor lays out a list bound to the owned HistoryModel,
 * a chart view and the save and close buttons, then loads at once through Reload. Reload reads at
 * most kHistoryRuns runs through operations::RecentRuns and hands over to RedrawChart, which
 * builds a whole new chart from the model and swaps it in for the old one. A failed read empties
 * the model and shows the error as the window's tool tip. Saving grabs the chart view as it stands
 * into a PNG file.
 */
#include "console/windows/frm_history.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

#include "common/error.h"

namespace qor::console {
namespace {

// The civil fields become a QDateTime in local time, the default for a QDateTime built from a date
// and a time.
QDateTime ToQt(const DateTime& value) {
  const CivilTime c = value.ToCivil();
  return QDateTime(QDate(c.year, c.month, c.day), QTime(c.hour, c.minute, c.second));
}

}  // namespace

frmHistory::frmHistory(const std::string& table, localdb::Connection& connection, QWidget* parent)
    : QDialog(parent), table_(table), connection_(connection) {
  setObjectName("frmHistory");
  setWindowTitle(QString::fromStdString("History of " + table));
  setAttribute(Qt::WA_DeleteOnClose);
  list_ = new QTableView(this);
  list_->setObjectName("lstRuns");
  list_->setModel(&model_);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->verticalHeader()->hide();
  list_->setWordWrap(false);
  chart_ = new QChartView(this);
  chart_->setObjectName("chtRuns");
  chart_->setRenderHint(QPainter::Antialiasing);
  chart_->setMinimumHeight(260);
  save_ = new QPushButton("Save Chart as &PNG...", this);
  save_->setObjectName("cmdSaveChart");
  auto* close = new QPushButton("&Close", this);
  close->setObjectName("cmdClose");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(save_);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addWidget(chart_, 1);
  layout->addLayout(buttons);
  connect(save_, &QPushButton::clicked, this, &frmHistory::AskAndSaveChart);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  resize(900, 620);
  // Last, because Reload touches list_, chart_ and save_, which must already exist.
  Reload();
}

void frmHistory::Reload() {
  try {
    model_.SetRuns(operations::RecentRuns(connection_, table_, kHistoryRuns));
    // Clears the message that an earlier failed read may have left.
    setToolTip(QString());
  } catch (const Error& e) {
    // An empty model rather than the earlier runs, so nothing stale is shown beside the error.
    model_.SetRuns({});
    setToolTip(QString::fromStdString("The history cannot be read: " + e.description()));
  }
  // Both paths end here, so the columns, the chart and the save button always follow what the
  // model now holds.
  list_->resizeColumnsToContents();
  RedrawChart();
}

void frmHistory::RedrawChart() {
  auto* chart = new QChart;
  chart->setTitle(QString::fromStdString("Runs of " + table_));
  auto* rows = new QLineSeries;
  rows->setName("Rows");
  auto* seconds = new QLineSeries;
  seconds->setName("Seconds");
  // Starting at 1 keeps the axis ranges above zero for an empty history or one with only zero
  // values.
  double most_rows = 1, most_seconds = 1;
  // Oldest first along the time axis; a run that never ended has no duration to draw.
  for (auto run = model_.runs().rbegin(); run != model_.runs().rend(); ++run) {
    const double at = static_cast<double>(ToQt(run->started).toMSecsSinceEpoch());
    // A run with 10 inserted, 5 updated and 0 deleted rows is plotted as 15 at its start time.
    const double handled = static_cast<double>(run->inserted + run->updated + run->deleted);
    rows->append(at, handled);
    most_rows = std::max(most_rows, handled);
    if (std::optional<std::int64_t> taken = run->seconds()) {
      seconds->append(at, static_cast<double>(*taken));
      most_seconds = std::max(most_seconds, static_cast<double>(*taken));
    }
  }
  chart->addSeries(rows);
  chart->addSeries(seconds);
  auto* time = new QDateTimeAxis;
  time->setFormat("MM/dd hh:mm");
  time->setTitleText("Started");
  auto* row_axis = new QValueAxis;
  row_axis->setTitleText("Rows");
  // Ten per cent headroom: a largest value of 200 rows gives a range of 0 to 220 before the nice
  // numbers round it.
  row_axis->setRange(0, most_rows * 1.1);
  row_axis->setLabelFormat("%g");
  auto* second_axis = new QValueAxis;
  second_axis->setTitleText("Seconds");
  second_axis->setRange(0, most_seconds * 1.1);
  second_axis->setLabelFormat("%g");
  // Round numbers at the ticks, whatever the largest value.
  row_axis->applyNiceNumbers();
  second_axis->applyNiceNumbers();
  chart->addAxis(time, Qt::AlignBottom);
  chart->addAxis(row_axis, Qt::AlignLeft);
  chart->addAxis(second_axis, Qt::AlignRight);
  rows->attachAxis(time);
  rows->attachAxis(row_axis);
  seconds->attachAxis(time);
  seconds->attachAxis(second_axis);
  // With a single run both ends of the time range would be the same moment; this widens it to an
  // hour either side.
  if (model_.runs().size() == 1) {
    // One run: a range around it, so that the axis has a width to draw.
    const QDateTime at = ToQt(model_.runs().front().started);
    time->setRange(at.addSecs(-3600), at.addSecs(3600));
  }
  // QChartView::setChart gives up its hold on the previous chart without deleting it, so the old
  // chart, with its series and axes, is deleted here after the swap.
  QChart* old = chart_->chart();
  chart_->setChart(chart);
  delete old;
  // An empty history leaves nothing worth saving.
  save_->setEnabled(!model_.runs().empty());
}

// grab renders the view as it is shown now; the result of QPixmap::save is returned as it is.
bool frmHistory::SaveChart(const QString& file) const { return chart_->grab().save(file, "PNG"); }

void frmHistory::AskAndSaveChart() {
  QString file = QFileDialog::getSaveFileName(this, "Save Chart as PNG",
                                              QString::fromStdString(table_ + "-history.png"),
                                              "PNG pictures (*.png)");
  // An empty name means the operator cancelled the dialog.
  if (file.isEmpty()) return;
  // "runs" becomes "runs.png", while "runs.PNG" is kept as it stands.
  if (!file.endsWith(".png", Qt::CaseInsensitive)) file += ".png";
  if (!SaveChart(file)) {
    QMessageBox::warning(this, "QORServer", "The chart could not be saved as " + file);
  }
}

}  // namespace qor::console
