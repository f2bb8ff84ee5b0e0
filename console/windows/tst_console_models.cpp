// The grid's and the tree's models, offscreen: the design's texts and rules for tables of
// settings, and the models' own consistency (Qt's model tester walks every index).
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBrush>
#include <QSignalSpy>
#include <QtTest>

#include "console/rules/console_catalogue.h"
#include "console/rules/detail_grid.h"
#include "console/rules/operations_view.h"
#include "console/windows/grid_model.h"
#include "console/windows/tree_model.h"
#include "testing/test_env.h"

namespace qor::console {

// Each test that has a partner _data slot runs once per row that the _data slot adds, reading that
// row's values through QFETCH.
class TestConsoleModels : public QObject {
  Q_OBJECT

 private slots:
  // Each entry's row, whatever its values: the method's name (none for a value the console
  // does not know), the interval as a whole number, a last update or "No Update Yet".
  void gridCellsFollowTheSettings_data() {
    // The first four columns are the TableSettings fields of one entry; lutm is given in days and
    // turned into a DateTime by FromDays.
    QTest::addColumn<int>("reqd");
    QTest::addColumn<int>("syme");
    QTest::addColumn<int>("freq");
    QTest::addColumn<double>("lutm");  // days since 1899-12-30
    QTest::addColumn<QStringList>("cells");
    // With every value at zero, method 0 shows as "UnDefined" and the zero day shows as "No Update
    // Yet".
    QTest::newRow("never copied") << 0 << 0 << 0 << 0.0
                                  << QStringList{"No", "UnDefined", "0", "No Update Yet"};
    // The fractional part 0.37995370370 of a day is 32828 seconds, which is shown as 09:07:08.
    QTest::newRow("automatic, changed data")
        << 1 << 2 << 5 << 46095.37995370370
        << QStringList{"Yes", "Changed Data", "5", "03/14/26 09:07:08"};
    // A whole number of days is shown as a date alone, with no time part.
    QTest::newRow("full table") << 0 << 1 << 9999 << 46095.0
                                << QStringList{"No", "Full Table", "9999", "03/14/26"};
    // Method 3 has no name, so its cell is empty.
    QTest::newRow("a method the console does not know")
        << 1 << 3 << 1 << 0.0 << QStringList{"Yes", "", "1", "No Update Yet"};
    // 0.4 of a day after the zero day still counts as no update.
    QTest::newRow("an update nearer the zero day")
        << 1 << 1 << 1 << 0.4 << QStringList{"Yes", "Full Table", "1", "No Update Yet"};
    // Only a reqd of 1 reads as "Yes".
    QTest::newRow("reqd other than 1 is no")
        << 2 << 1 << 1 << 0.0 << QStringList{"No", "Full Table", "1", "No Update Yet"};
  }
  void gridCellsFollowTheSettings() {
    QFETCH(int, reqd);
    QFETCH(int, syme);
    QFETCH(int, freq);
    QFETCH(double, lutm);
    QFETCH(QStringList, cells);
    TableSettings tables;
    OperationsView operations;
    // Only this one entry is changed; every other entry keeps its default settings.
    const int index = *CatalogueIndex("tsmdm030");
    tables[index].reqd = reqd;
    tables[index].syme = syme;
    tables[index].freq = freq;
    tables[index].lutm = DateTime::FromDays(lutm);
    GridModel model(tables, operations);
    // The tester is attached before ShowRange, so the row changes that ShowRange signals are
    // checked as well.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Row 0 holds the headings, so catalogue entry i sits at row i + 1.
    model.ShowRange(0, kCatalogueSize - 1);
    QStringList shown;
    // Columns 1 up to kGridColumns - 1 are the settings cells; column 0 is the name.
    for (int c = 1; c < kGridColumns; ++c) shown << model.index(index + 1, c).data().toString();
    QCOMPARE(shown, cells);
    QCOMPARE(model.index(index + 1, 0).data().toString(), QString("tsmdm030"));
  }

  // The rows of a group's range under the headings, in catalogue order; only the headings and
  // the names are fixed.
  void gridRowsFollowTheRangeShown_data() {
    QTest::addColumn<QString>("group");
    QTest::addColumn<QStringList>("column0");
    // The grid lists tscfg220 before tscfg200 in catalogue order, while the tree test below
    // expects tscfg200 first in tree order.
    QTest::newRow("configuration data")
        << "Configuration Data" << QStringList{"Table Name", "tscfg220", "tscfg200"};
    QTest::newRow("planned activities")
        << "Planned Activities Data" << QStringList{"Table Name", "tsspc200"};
    QTest::newRow("common data") << "Common Data"
                                 << QStringList{"Table Name", "tcccp030", "tccom130", "tcccp001"};
  }
  void gridRowsFollowTheRangeShown() {
    QFETCH(QString, group);
    QFETCH(QStringList, column0);
    TableSettings tables;
    OperationsView operations;
    GridModel model(tables, operations);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Before any range is shown the model has no rows, not even the headings.
    QCOMPARE(model.rowCount(), 0);
    const CatalogueGroup* g = FindGroup(group.toStdString());
    QVERIFY(g != nullptr);
    // Both bounds are included, as the full range 0 to kCatalogueSize - 1 used elsewhere shows.
    model.ShowRange(g->lower, g->upper);
    QStringList names;
    for (int r = 0; r < model.rowCount(); ++r) names << model.index(r, 0).data().toString();
    QCOMPARE(names, column0);
    // The heading row and the row just past the end map to no table; row 1 maps to the range's
    // lower bound.
    QCOMPARE(model.TableIndex(0), std::nullopt);
    QCOMPARE(model.TableIndex(1), std::optional<int>(g->lower));
    QCOMPARE(model.TableIndex(model.rowCount()), std::nullopt);
    QStringList headings;
    for (int c = 0; c < model.columnCount(); ++c) headings << model.index(0, c).data().toString();
    // Ten headings; the last five are the work columns that start at kGridColumns, which makes
    // kGridColumns 5.
    QCOMPARE(headings, (QStringList{"Table Name", "Auto Synchronize", "Sync Method",
                                    "Sync Interval [Min]", "Last Update Time", "Last Outcome",
                                    "Last Rows", "Last Duration", "Progress", "Claimed By"}));
    for (int r = 0; r < model.rowCount(); ++r) {
      for (int c = 0; c < model.columnCount(); ++c) {
        // The heading row and the name column are fixed cells: they are not selectable and have a
        // background. Only column 4, "Last Update Time", has an alignment.
        const bool fixed = r == 0 || c == 0;
        QCOMPARE(bool(model.flags(model.index(r, c)) & Qt::ItemIsSelectable), !fixed);
        QCOMPARE(model.index(r, c).data(Qt::BackgroundRole).isValid(), fixed);
        QCOMPARE(model.index(r, c).data(Qt::TextAlignmentRole).isValid(), c == 4);
      }
    }
  }

  // A load changes the settings behind the model: the view is told every cell changed, and
  // the cells read the new values.
  void gridFollowsANewLoad() {
    TableSettings tables;
    OperationsView operations;
    GridModel model(tables, operations);
    model.ShowRange(0, kCatalogueSize - 1);
    // The spy starts after ShowRange, so only the signal that SettingsChanged sends is counted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The change is made in the same TableSettings object the model was built on.
    tables[0].freq = 30;
    model.SettingsChanged();
    // A single dataChanged covers the whole grid.
    QCOMPARE(changed.count(), 1);
    // Entry 0 sits at row 1, and column 3 is the interval.
    QCOMPARE(model.index(1, 3).data().toString(), QString("30"));
  }

  // The work's columns for a table never copied, copied, failed, running and held: the texts,
  // a failure in red with its text as the tool tip.
  void gridShowsEachTablesWork_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<bool>("red");
    QTest::addColumn<QString>("tip");
    QTest::newRow("never copied") << "none" << QStringList{"", "", "", "", ""} << false << "";
    QTest::newRow("copied") << "copied" << QStringList{"copied", "1,204", "1:05", "", ""} << false
                            << "";
    QTest::newRow("failed") << "failed" << QStringList{"failed", "0", "0:02", "", ""} << true
                            << "Connection.Open: locked";
    QTest::newRow("running") << "running"
                             << QStringList{"copied", "1,204", "1:05", "12,000 rows, 3,000/s, 0:04",
                                            "process 4242 on h1 since 03/14/26 09:05:07"}
                             << false << "";
    QTest::newRow("held by a dead claim")
        << "blocked" << QStringList{"blocked", "", "0:00", "", "a claim that names no owner"}
        << true << "";
  }
  void gridShowsEachTablesWork() {
    QFETCH(QString, state);
    QFETCH(QStringList, cells);
    QFETCH(bool, red);
    QFETCH(QString, tip);
    // Each data row gets a fresh SQLite database, so the runs recorded in one row never reach
    // another.
    qor::testing::TestDatabase db(qor::testing::Backend::kSqlite);
    auto c = db.Connect();
    const DateTime start = DateTime::FromCivil(2026, 3, 14, 9, 5, 7);
    operations::JobRun run;
    run.table = "tsmdm030";
    run.method = "full";
    run.started = start;
    // An end 65 seconds after the start gives the duration "1:05", and 1204 inserted rows show as
    // "1,204".
    run.ended = start.AddSeconds(65);
    run.inserted = 1204;
    if (state == "failed") {
      run.outcome = operations::RunOutcome::kFailed;
      // A failed run of 2 seconds with no rows shows "0:02" and "0".
      run.ended = start.AddSeconds(2);
      run.inserted = 0;
      run.failure = "Connection.Open: locked";
    } else if (state == "blocked") {
      run.outcome = operations::RunOutcome::kBlocked;
      // The run ends at its start, giving "0:00". The tstables row below sets in_use but names no
      // claim host or pid, which the grid reports as a claim that names no owner.
      run.ended = start;
      c->Execute("INSERT INTO tstables (tablename, in_use) VALUES ('tsmdm030', 1)");
    }
    // "none" records nothing, so all five work cells stay empty.
    if (state != "none") operations::RecordRun(*c, run, 90);
    if (state == "running") {
      // A live claim naming a host, a pid and the start time fills "Claimed By"; the last run
      // still shows as copied.
      c->Execute(
          "INSERT INTO tstables (tablename, in_use, claim_host, claim_pid, claim_time) "
          "VALUES ('tsmdm030', 1, 'h1', 4242, ?)",
          {start});
    }
    TableSettings tables;
    OperationsView operations;
    // Loads only after every row above has been written.
    operations.Load(*c);
    // 12000 rows in 4.0 seconds is 3,000 rows per second, shown with the elapsed "0:04".
    if (state == "running") operations.Progress("tsmdm030", 12000, 4.0);
    GridModel model(tables, operations);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.ShowRange(0, kCatalogueSize - 1);
    const int row = *CatalogueIndex("tsmdm030") + 1;
    QStringList shown;
    for (int col = kGridColumns; col < model.columnCount(); ++col) {
      shown << model.index(row, col).data().toString();
    }
    QCOMPARE(shown, cells);
    // Only the outcome column, the first work column, is checked for red text and for the failure
    // text as its tool tip.
    const QVariant color = model.index(row, kGridColumns).data(Qt::ForegroundRole);
    QCOMPARE(color.isValid() && color.value<QBrush>().color() == QColor(255, 0, 0), red);
    QCOMPARE(model.index(row, kGridColumns).data(Qt::ToolTipRole).toString(), tip);
  }

  // Every node of the tree is found by its name, under its parent, at its row.
  void treeNodesStandUnderTheirGroups_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<int>("row");
    // The root has no parent, and data() on an invalid index gives an empty text.
    QTest::newRow("root") << "Service Scheduler Group"
                          << "" << 0;
    QTest::newRow("first group") << "Master Data"
                                 << "Service Scheduler Group" << 0;
    QTest::newRow("last group") << "Common Data"
                                << "Service Scheduler Group" << 4;
    QTest::newRow("first table") << "tsclm020"
                                 << "Master Data" << 0;
    QTest::newRow("objects before configurations") << "tscfg200"
                                                   << "Configuration Data" << 0;
    QTest::newRow("configurations") << "tscfg220"
                                    << "Configuration Data" << 1;
    QTest::newRow("last table") << "tcccp001"
                                << "Common Data" << 2;
  }
  void treeNodesStandUnderTheirGroups() {
    QFETCH(QString, node);
    QFETCH(QString, parent);
    QFETCH(int, row);
    TreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Find, then data, row and parent, then index() from that parent must all lead back to the
    // same index, which shows that Find's ids match index()'s ids.
    const QModelIndex found = model.Find(node);
    QVERIFY(found.isValid());
    QCOMPARE(found.data().toString(), node);
    QCOMPARE(found.row(), row);
    QCOMPARE(found.parent().data().toString(), parent);
    QCOMPARE(model.index(row, 0, found.parent()), found);
    // Every name here has lower-case letters, so each upper-cased lookup must fail.
    QCOMPARE(model.Find(node.toUpper()).isValid(), node == node.toUpper());
  }

  void treeHoldsEveryTableOnce() {
    TreeModel model;
    int tables = 0;
    const QModelIndex root = model.Root();
    // The root holds five groups.
    QCOMPARE(model.rowCount(root), 5);
    for (int g = 0; g < model.rowCount(root); ++g) {
      const QModelIndex group = model.index(g, 0, root);
      for (int t = 0; t < model.rowCount(group); ++t) {
        const QModelIndex table = model.index(t, 0, group);
        QVERIFY(CatalogueIndex(table.data().toString().toStdString()).has_value());
        // Tables are leaves.
        QCOMPARE(model.rowCount(table), 0);
        ++tables;
      }
    }
    // The count of tables in the tree equals the catalogue's size.
    QCOMPARE(tables, kCatalogueSize);
  }
};

}  // namespace qor::console

int main(int argc, char** argv) {
  qor::testing::InitializeTestProcess();
  // The test's objects need a QApplication to run.
  QApplication app(argc, argv);
  qor::console::TestConsoleModels test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_console_models.moc"
