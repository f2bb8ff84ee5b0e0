/*
 * Holds a table's runs in the order given and formats each cell from a JobRun when a view asks, in
 * twelve columns named by kHeadings. SetRuns replaces the whole list under a model reset, so the
 * view rereads the row count. A run whose outcome is not good is red in every column, and its
 * failure text is the tool tip of every cell of its row; the counts, duration and lock wait
 * columns are right aligned.
 */
#include "console/windows/history_model.h"

#include <QBrush>
#include <QColor>
#include <array>
#include <cstdio>

#include "console/rules/operations_view.h"

namespace qor::console {
namespace {

// The headings' order must match the cases of Cell, and columnCount is this array's size.
constexpr std::array<const char*, 12> kHeadings{"Started",  "Ended",     "Method",  "Outcome",
                                                "Inserted", "Updated",   "Deleted", "Rows After",
                                                "Duration", "Lock Wait", "Host",    "Process"};

QString Text(const std::string& text) { return QString::fromStdString(text); }

QString Cell(const operations::JobRun& run, int column) {
  switch (column) {
    case 0:
      return Text(run.started.FormatGeneral());
    case 1:
      // A run with no end time shows "never ended".
      return run.ended ? Text(run.ended->FormatGeneral()) : QString("never ended");
    case 2:
      return Text(run.method);
    case 3:
      return Text(std::string(operations::OutcomeName(run.outcome)));
    case 4:
      return Text(CountText(run.inserted));
    case 5:
      return Text(CountText(run.updated));
    case 6:
      return Text(CountText(run.deleted));
    case 7:
      // Rows after is optional: an empty cell when the run did not record it.
      return run.rows_after ? Text(CountText(*run.rows_after)) : QString();
    case 8:
      // seconds() gives an optional value; the cell is empty when it has none.
      return run.seconds() ? Text(DurationText(static_cast<double>(*run.seconds()))) : QString();
    case 9: {
      char text[32];
      // One decimal place: a wait of 2.46 seconds reads "2.5 s".
      std::snprintf(text, sizeof text, "%.1f s", run.lock_wait_seconds);
      return text;
    }
    case 10:
      return Text(run.host);
    case 11:
      // A process id of 0 shows as an empty cell.
      return run.pid == 0 ? QString() : QString::number(run.pid);
    default:
      return {};
  }
}

}  // namespace

HistoryModel::HistoryModel(QObject* parent) : QAbstractTableModel(parent) {}

void HistoryModel::SetRuns(std::vector<operations::JobRun> runs) {
  beginResetModel();
  // The caller's vector is taken by value and moved in, so the model keeps its own list.
  runs_ = std::move(runs);
  endResetModel();
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(runs_.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(kHeadings.size());
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
  // A row past the list, as an index from before a reset may name, gives no data.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const operations::JobRun& run = runs_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return Cell(run, index.column());
    case Qt::ForegroundRole:
      // The colour does not depend on the column, so the whole row is red.
      if (!operations::OutcomeIsGood(run.outcome)) return QBrush(QColor(0xFF, 0x00, 0x00));
      return {};
    case Qt::ToolTipRole:
      // Any cell of the row shows the failure text; an empty text gives no tool tip.
      return run.failure.empty() ? QVariant() : QVariant(Text(run.failure));
    case Qt::TextAlignmentRole:
      // Columns 4 to 9 hold numbers: inserted, updated, deleted, rows after, duration and lock
      // wait.
      if (index.column() >= 4 && index.column() <= 9) return int(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    default:
      return {};
  }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal display headings get a value; vertical headings and other roles get none.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= static_cast<int>(kHeadings.size())) {
    return {};
  }
  return QString(kHeadings[static_cast<std::size_t>(section)]);
}

}  // namespace qor::console
