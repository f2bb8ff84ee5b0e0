// The main window offscreen, logged in to a real database (SQLite and PostgreSQL where the
// database matters): its controls, the tree and the grid, the settings frame driven through
// its controls, the menus and the timer, the layout rule, the exit procedure and the about
// box. Messages and questions are answered by a scripted prompt; worker launches are recorded
// unless a test starts real ones.
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>
#include <memory>
#include <optional>

#include "common/connection_string.h"
#include "common/twips.h"
#include "console/rules/console_catalogue.h"
#include "console/rules/console_lock.h"
#include "console/rules/detail_grid.h"
#include "console/rules/main_layout.h"
#include "console/rules/operations_view.h"
#include "console/windows/frm_about.h"
#include "console/windows/frm_history.h"
#include "console/windows/frm_main.h"
#include "console/windows/main_window_testing.h"
#include "messaging/message_protocol.h"
#include "operations/run_history.h"
#include "testing/form_testing.h"
#include "testing/scripted_prompt.h"
#include "testing/test_env.h"

namespace qor::console {

using qor::testing::Backend;
using qor::testing::ReadFile;
using qor::testing::ScopedClock;
using qor::testing::ScopedEnv;
using qor::testing::TempDir;
using qor::testing::TestDatabase;

const DateTime kCopied = DateTime::FromCivil(2026, 3, 14, 9, 5, 7);
const DateTime kNow = DateTime::FromCivil(2026, 3, 15, 18, 0, 0);

// A console logged in to a database of its own, its workers' launches recorded.
struct Fixture {
  TempDir dir;
  ScopedEnv runtime{"QOR_RUNTIME_DIR", (dir.path() / "run").string()};
  TestDatabase db;
  std::unique_ptr<localdb::Connection> c = db.Connect();
  LoginSettings settings;
  ScriptedPrompt prompt;
  std::optional<ConsoleLock> lock;
  std::vector<WorkerLaunch> launches;
  std::unique_ptr<frmMain> window;

  explicit Fixture(Backend backend = Backend::kSqlite) : db(backend) {
    std::filesystem::create_directory(dir.path() / "log");
    settings = qor::testing::ConsoleLoginTo(db, dir.path() / "log");
    lock.emplace();
  }
  // Rows of tstables as a console finds them: tsmdm030 copied by changes every 5 minutes,
  // tscfg200 in full by hand, tscfg220 never copied.
  void WriteSettings() {
    c->Execute(
        "INSERT INTO tstables (tablename, reqd, syme, freq, lutm, in_use) VALUES "
        "('tsmdm030', 1, 2, 5, ?, 0), ('tscfg200', 0, 1, 0, ?, 0), "
        "('tscfg220', 0, 0, 10, NULL, 0)",
        {kCopied, kCopied});
  }
  void Open(bool record_launches = true) {
    ConsoleSession::Options options;
    if (record_launches) {
      options.start_worker = [this](const WorkerLaunch& launch) { launches.push_back(launch); };
    }
    window = qor::testing::OpenMainWindow(settings, prompt, std::move(options));
  }
  template <typename W>
  W* Find(const char* name) const {
    W* w = window->findChild<W*>(name);
    if (w == nullptr) qFatal("no control %s", name);
    return w;
  }
  TreeMain* tree() const { return Find<TreeMain>("Tree_Main"); }
  GridInfo* grid() const { return Find<GridInfo>("GridInfo"); }
  QWidget* frame() const { return Find<QWidget>("Frame"); }
  QAction* Action(const char* name) const { return Find<QAction>(name); }
  int GridRows() const { return grid()->model()->rowCount(); }
  // The design's five cells of a row.
  QStringList GridRow(int row) const {
    QStringList cells;
    for (int c = 0; c < kGridColumns; ++c) cells << grid()->Cell(row, c);
    return cells;
  }
  QStringList GridColumn0() const {
    QStringList names;
    for (int r = 0; r < GridRows(); ++r) names << grid()->TableNameAt(r);
    return names;
  }
  void SetExpanded(const QString& node, bool expanded) {
    tree()->setExpanded(tree()->Node(node), expanded);
  }
  void ClickNode(const QString& text) {
    const QModelIndex node = tree()->Node(text);
    QVERIFY2(node.isValid(), qPrintable(text));
    for (QModelIndex up = node.parent(); up.isValid(); up = up.parent()) {
      if (!tree()->isExpanded(up)) tree()->expand(up);
    }
    tree()->scrollTo(node);
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualRect(node).center());
  }
  // A double click as the mouse makes it: a click, then the second press.
  void DoubleClickGridRow(int row) {
    const QPoint at = grid()->visualRect(grid()->model()->index(row, 1)).center();
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, at);
  }
  QString Shown(const char* field) const { return Find<QLineEdit>(field)->text(); }
  // "enabled" or "disabled" when the Save button, its menu entry and Reset agree, as they must.
  QString SaveState() const {
    const bool button = Find<QPushButton>("cmd_save")->isEnabled();
    const bool menu = Action("mnuSave")->isEnabled();
    const bool reset = Find<QPushButton>("Cmd_Reset")->isEnabled();
    if (button == menu && button == reset) return button ? "enabled" : "disabled";
    return QString("Save %1, its menu entry %2, Reset %3").arg(button).arg(menu).arg(reset);
  }
  std::string MessageText() { return window->boxes().MessageBox().text(); }
  // What the prompt showed, for failure messages.
  std::string ShownTexts() const {
    std::string all;
    for (const std::string& text : prompt.texts()) all += "[" + text + "]";
    return all;
  }
  std::filesystem::path Log(const char* name) const { return dir.path() / "log" / name; }
};

class TestFrmMain : public QObject {
  Q_OBJECT

 private slots:
  void theSettingsFrameStandsWhereTheDesignPutsIt_data() {
    using qor::testing::DesignedControl;
    qor::testing::DesignedControlColumns();
    DesignedControl("lbl_tabel", "Frame", {360, 360, 1815, 255}, "Table Name");
    DesignedControl("txt_tablename", "Frame", {2280, 360, 1455, 285}, "tsclm020");
    DesignedControl("lbl_tabledesc", "Frame", {3840, 360, 2295, 255}, "Response Times");
    DesignedControl("FrameSettings", "Frame", {240, 840, 6015, 3495}, "Synchronization Settings");
    DesignedControl("lblAutoSynchronize", "FrameSettings", {240, 480, 2295, 255},
                    "Auto Synchronize");
    DesignedControl("Chk_Data_Transfer", "FrameSettings", {2760, 480, 255, 255}, "");
    DesignedControl("lblSynchronizationMethod", "FrameSettings", {240, 960, 2295, 255},
                    "Synchronization Method");
    DesignedControl("Opt_FullData", "FrameSettings", {2760, 960, 1215, 255}, "Full Table");
    DesignedControl("Opt_ChangeData", "FrameSettings", {4080, 960, 1455, 255}, "Changed Data");
    DesignedControl("lblSynchronizeEvery", "FrameSettings", {240, 1440, 2295, 255},
                    "Synchronize every");
    DesignedControl("txt_timer", "FrameSettings", {2760, 1440, 615, 285}, "0");
    DesignedControl("lblMinutes", "FrameSettings", {3720, 1440, 855, 255}, "Minutes");
    DesignedControl("lblLastSynchronized", "FrameSettings", {240, 2040, 2295, 255},
                    "Table Last Synchronized On");
    DesignedControl("txt_last_update_time", "FrameSettings", {2760, 2040, 2775, 255},
                    "No Update Yet");
    DesignedControl("cmd_save", "FrameSettings", {480, 2760, 1500, 400}, "&Save");
    DesignedControl("Cmd_Reset", "FrameSettings", {3840, 2760, 1500, 400}, "R&eset");
  }
  void theSettingsFrameStandsWhereTheDesignPutsIt() {
    Fixture f;
    f.Open();
    f.window->OnClickShowNode("tsclm020");
    const QString mismatch = qor::testing::DesignedControlMismatch(f.window.get());
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
  }

  // "S&ynchronize Now" stays centred where the design puts it, and its caption is never cut.
  void theSynchronizeButtonIsCentredUnderTheSettings() {
    Fixture f;
    f.Open();
    auto* button = f.Find<QPushButton>("CmdLoad");
    QCOMPARE(button->parentWidget()->objectName(), QString("Frame"));
    QCOMPARE(button->text(), QString("S&ynchronize Now"));
    QCOMPARE(button->y(), Twips(4560));
    QCOMPARE(button->height(), Twips(375));
    QVERIFY(button->width() >= Twips(1455));
    QVERIFY(button->width() >= button->sizeHint().width());
    QVERIFY(qAbs(button->geometry().center().x() - Twips(2400 + 1455 / 2)) <= 1);
  }

  void theWindowAtStartUp_data() {
    QTest::addColumn<Backend>("backend");
    QTest::newRow("SQLite") << Backend::kSqlite;
    QTest::newRow("PostgreSQL") << Backend::kPostgres;
  }
  // Every table in the grid with its settings, the menus as the design has them, the log
  // directory, the console's own instance.
  void theWindowAtStartUp() {
    QFETCH(Backend, backend);
    Fixture f(backend);
    f.WriteSettings();
    f.Open();
    frmMain& w = *f.window;
    QCOMPARE(w.windowTitle(), QString(kMainWindowCaption));
    QCOMPARE(w.centralWidget()->size(), QSize(Twips(11865), Twips(7680)));
    QVERIFY(f.frame()->isHidden());
    QVERIFY(!f.grid()->isHidden());
    QVERIFY(!f.Find<QWidget>("FrameMess")->isHidden());
    QCOMPARE(f.Find<QLabel>("lblLogDir")->text().toStdString(),
             "Log Directory: " + f.settings.logDirectory);
    QCOMPARE(w.boxes().InstanceCount(), 1);
    QVERIFY(!f.Action("mnuSave")->isEnabled());
    QVERIFY(f.Action("Start_Timer")->isEnabled());
    QVERIFY(!f.Action("Stop_Timer")->isEnabled());
    QVERIFY(!w.session().tmr_getdata().isActive());
    QCOMPARE(w.session().tmr_getdata().interval(), 60000);

    QStringList menus;
    for (QAction* menu : w.menuBar()->actions()) {
      QStringList entries;
      for (QAction* entry : menu->menu()->actions()) entries << entry->text();
      menus << menu->text() + ": " + entries.join(", ");
    }
    QCOMPARE(menus,
             (QStringList{
                 "&Application: &Save, &Exit", "&Synchronization: Start &Timer, St&op Timer",
                 "&View: &Refresh, &Alerts, &History", "&Help: About Tarvik &Service Scheduler"}));

    QCOMPARE(f.GridRows(), kCatalogueSize + 1);
    // The design's five columns, then those of the tables' work.
    QCOMPARE(f.grid()->model()->columnCount(), kGridColumns + kOperationsColumns);
    QCOMPARE(f.GridRow(0), (QStringList{"Table Name", "Auto Synchronize", "Sync Method",
                                        "Sync Interval [Min]", "Last Update Time"}));
    QCOMPARE(f.GridRow(3),
             (QStringList{"tsmdm030", "Yes", "Changed Data", "5", "03/14/26 09:05:07"}));
    QCOMPARE(f.GridRow(9), (QStringList{"tscfg220", "No", "UnDefined", "10", "No Update Yet"}));
    QCOMPARE(f.GridRow(10),
             (QStringList{"tscfg200", "No", "Full Table", "0", "03/14/26 09:05:07"}));
    QCOMPARE(f.GridRow(17), (QStringList{"tcccp001", "No", "UnDefined", "0", "No Update Yet"}));
    const QAbstractItemModel* grid = f.grid()->model();
    QCOMPARE(grid->index(3, 4).data(Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignLeft | Qt::AlignBottom));
    // The fixed row and column cannot be selected.
    QVERIFY(!(grid->flags(grid->index(0, 2)) & Qt::ItemIsSelectable));
    QVERIFY(!(grid->flags(grid->index(4, 0)) & Qt::ItemIsSelectable));
    QVERIFY(grid->flags(grid->index(4, 1)) & Qt::ItemIsSelectable);
    // The timer's counts start at 1, the saved values are the loaded ones.
    for (const TableEntry& e : w.session().tables().entries()) {
      QCOMPARE(e.minuteCount, 1);
      QCOMPARE(e.savedFreq, e.freq);
      QCOMPARE(e.savedReqd, e.reqd);
    }
  }

  // The headings that the columns' shares cut are whole in their tool tips, and a double click
  // on a column's border fits the column to its texts (and opens no table).
  void aCutHeadingIsReadWholeAndItsColumnFits() {
    Fixture f;
    f.WriteSettings();
    f.Open();
    GridInfo* grid = f.grid();
    const QModelIndex heading = grid->model()->index(0, 3);
    QCOMPARE(heading.data(Qt::ToolTipRole).toString(), QString("Sync Interval [Min]"));
    const QPoint at = grid->visualRect(heading).center();
    QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &help);
    QCOMPARE(QToolTip::text(), QString("Sync Interval [Min]"));

    const int before = grid->columnWidth(1);
    const int text = grid->fontMetrics().horizontalAdvance("Auto Synchronize");
    QVERIFY(text > before);  // the heading is cut
    const int border = grid->columnViewportPosition(1) + before;
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {},
                       QPoint(border, grid->visualRect(heading).center().y()));
    QVERIFY2(grid->columnWidth(1) >= text,
             qPrintable(QString("%1 < %2").arg(grid->columnWidth(1)).arg(text)));
    QVERIFY(!grid->isHidden());
    QVERIFY(f.frame()->isHidden());
  }

  void theTreeListsTheGroupsAndTheirTables() {
    Fixture f;
    f.Open();
    const QAbstractItemModel* model = f.tree()->model();
    const QModelIndex root = f.tree()->Root();
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(root.data().toString(), QString("Service Scheduler Group"));
    QVERIFY(f.tree()->isExpanded(root));
    QStringList lines;
    for (int g = 0; g < model->rowCount(root); ++g) {
      const QModelIndex group = model->index(g, 0, root);
      QStringList tables;
      for (int t = 0; t < model->rowCount(group); ++t) {
        tables << model->index(t, 0, group).data().toString();
      }
      lines << group.data().toString() + ": " + tables.join(" ");
    }
    QCOMPARE(lines, (QStringList{
                        "Master Data: tsclm020 tsclm024 tsmdm030 tsmdm100 tsmdm105 tsmdm130 "
                        "tsmdm135 tsmdm140",
                        "Configuration Data: tscfg200 tscfg220",
                        "Service Order Data: tssoc200 tssoc205 tssoc210",
                        "Planned Activities Data: tsspc200",
                        "Common Data: tcccp030 tccom130 tcccp001",
                    }));
  }

  // Expanding or collapsing a group shows its rows in catalogue order; a click on a group
  // changes nothing; a click on a table opens its settings.
  void groupsAndTablesInTheTree() {
    Fixture f;
    f.WriteSettings();
    f.Open();
    f.SetExpanded("Configuration Data", true);
    QCOMPARE(f.GridColumn0(), (QStringList{"Table Name", "tscfg220", "tscfg200"}));
    QCOMPARE(f.tree()->currentIndex(), f.tree()->Node("Configuration Data"));
    f.SetExpanded("Master Data", true);
    f.SetExpanded("Master Data", false);
    QCOMPARE(f.GridRows(), 9);
    QCOMPARE(f.GridColumn0().mid(1, 2), (QStringList{"tsclm020", "tsclm024"}));

    // A click on a group: nothing happens.
    f.ClickNode("Common Data");
    QVERIFY(!f.grid()->isHidden());
    QCOMPARE(f.GridRows(), 9);

    f.ClickNode("tsmdm030");
    QVERIFY(f.grid()->isHidden());
    QVERIFY(!f.frame()->isHidden());
    QCOMPARE(f.Shown("txt_tablename"), QString("tsmdm030"));
    QCOMPARE(f.Find<QLabel>("lbl_tabledesc")->text(), QString("Service Types"));
    QVERIFY(f.Find<QCheckBox>("Chk_Data_Transfer")->isChecked());
    QVERIFY(!f.Find<QRadioButton>("Opt_FullData")->isChecked());
    QVERIFY(f.Find<QRadioButton>("Opt_ChangeData")->isChecked());
    QCOMPARE(f.Shown("txt_timer"), QString("5"));
    QCOMPARE(f.Shown("txt_last_update_time"), QString("03/14/26 09:05:07"));
    QCOMPARE(f.SaveState(), QString("disabled"));
    QCOMPARE(f.window->editor().mainptr(), 2);

    // A group's click leaves the settings; its expanding brings the grid back for it.
    f.ClickNode("Planned Activities Data");
    QVERIFY(!f.frame()->isHidden());
    f.SetExpanded("Planned Activities Data", true);
    QVERIFY(f.frame()->isHidden());
    QCOMPARE(f.GridColumn0(), (QStringList{"Table Name", "tsspc200"}));

    // The root's range is every table.
    f.tree()->collapse(f.tree()->Root());
    QCOMPARE(f.GridRows(), kCatalogueSize + 1);
  }

  // A double click opens the row's table; the tree's selection does not follow. The heading
  // row names no table: the table shown before comes back.
  void aDoubleClickInTheGridOpensItsTable() {
    Fixture f;
    f.WriteSettings();
    f.Open();
    const QModelIndex before = f.tree()->currentIndex();
    f.DoubleClickGridRow(10);
    QVERIFY(!f.frame()->isHidden());
    QCOMPARE(f.Shown("txt_tablename"), QString("tscfg200"));
    QVERIFY(f.Find<QRadioButton>("Opt_FullData")->isChecked());
    QCOMPARE(f.tree()->currentIndex(), before);

    f.SetExpanded("Common Data", true);
    f.DoubleClickGridRow(0);
    QCOMPARE(f.Shown("txt_tablename"), QString("tscfg200"));
    f.SetExpanded("Common Data", false);
    f.DoubleClickGridRow(2);
    QCOMPARE(f.Shown("txt_tablename"), QString("tccom130"));
    QCOMPARE(f.Find<QLabel>("lbl_tabledesc")->text(), QString("Addresses"));
  }

  void editingTheSettings_data() { theWindowAtStartUp_data(); }
  // The settings edited through the controls: the rules enable Save, the interval is checked
  // when it loses the focus, the menu's "&Save" saves as the button does, Reset restores.
  void editingTheSettings() {
    QFETCH(Backend, backend);
    Fixture f(backend);
    f.WriteSettings();
    f.Open();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.ClickNode("tscfg220");  // no method, interval 10, never copied
    auto* check = f.Find<QCheckBox>("Chk_Data_Transfer");
    auto* interval = f.Find<QLineEdit>("txt_timer");
    QCOMPARE(interval->maxLength(), 4);

    QTest::mouseClick(check, Qt::LeftButton);
    QCOMPARE(f.SaveState(), QString("enabled"));
    QTest::mouseClick(check, Qt::LeftButton);
    QCOMPARE(f.SaveState(), QString("disabled"));

    // An interval that is no number keeps the focus.
    interval->setFocus();
    QTRY_VERIFY(interval->hasFocus());
    interval->selectAll();
    QTest::keyClicks(interval, "x1");
    QTest::mouseClick(check, Qt::LeftButton);
    QCOMPARE(f.prompt.texts(), std::vector<std::string>{" Only Numerics "});
    QTRY_VERIFY(interval->hasFocus());
    f.prompt.Clear();

    interval->selectAll();
    QTest::keyClicks(interval, "1.5");
    QTest::mouseClick(f.Find<QRadioButton>("Opt_FullData"), Qt::LeftButton);
    QVERIFY(f.prompt.texts().empty());
    QCOMPARE(f.SaveState(), QString("enabled"));
    f.Action("mnuSave")->trigger();
    QVERIFY2(f.prompt.texts().empty(), f.ShownTexts().c_str());
    QCOMPARE(f.SaveState(), QString("disabled"));
    auto row = f.c->Query("SELECT reqd, freq, syme FROM tstables WHERE tablename = 'tscfg220'");
    const bool checked = check->isChecked();
    QCOMPARE(row[0][0].ToBoolean(), checked);
    QCOMPARE(row[0][1].ToDouble(), 1.5);
    QCOMPARE(row[0][2].ToInteger(), 1);
    QCOMPARE(f.window->session().tables()[8].freq, 2);

    // Reset brings back what was saved, and writes nothing.
    QTest::mouseClick(f.Find<QRadioButton>("Opt_ChangeData"), Qt::LeftButton);
    QCOMPARE(f.SaveState(), QString("enabled"));
    QTest::mouseClick(f.Find<QPushButton>("Cmd_Reset"), Qt::LeftButton);
    QVERIFY(f.Find<QRadioButton>("Opt_FullData")->isChecked());
    QCOMPARE(interval->text(), QString("1.5"));
    QCOMPARE(f.SaveState(), QString("disabled"));
    QCOMPARE(f.c->Query("SELECT syme FROM tstables WHERE tablename = 'tscfg220'")[0][0].ToInteger(),
             1);
  }

  void refreshShowsWhatTheWorkersWrote_data() { theWindowAtStartUp_data(); }
  // A worker's copy stamps lutm; "&Refresh" shows it, in the grid or in the settings.
  void refreshShowsWhatTheWorkersWrote() {
    QFETCH(Backend, backend);
    Fixture f(backend);
    f.WriteSettings();
    f.Open();
    f.c->Execute("UPDATE tstables SET lutm = ? WHERE tablename = 'tscfg220'", {kNow});
    f.c->Execute("UPDATE tstables SET freq = 30 WHERE tablename = 'tsmdm030'");
    QCOMPARE(f.GridRow(9)[4], QString("No Update Yet"));
    f.Action("mnuRefresh")->trigger();
    QCOMPARE(f.GridRow(9)[4], QString("03/15/26 18:00:00"));
    QCOMPARE(f.GridRow(3)[3], QString("30"));

    f.ClickNode("tsmdm030");
    f.c->Execute("UPDATE tstables SET lutm = ? WHERE tablename = 'tsmdm030'", {kNow});
    f.Action("mnuRefresh")->trigger();
    QVERIFY(f.grid()->isHidden());
    QCOMPARE(f.Shown("txt_last_update_time"), QString("03/15/26 18:00:00"));
    QCOMPARE(f.Shown("txt_timer"), QString("30"));
    // A refresh leaves the saved values of the start-up: 30 differs from them.
    QCOMPARE(f.window->session().tables()[2].savedFreq, 5);
    QTest::mouseClick(f.Find<QCheckBox>("Chk_Data_Transfer"), Qt::LeftButton);
    QTest::mouseClick(f.Find<QCheckBox>("Chk_Data_Transfer"), Qt::LeftButton);
    QCOMPARE(f.SaveState(), QString("enabled"));

    // A load that fails says why and shows what it has.
    f.c->Execute("DROP TABLE tstables");
    f.Action("mnuRefresh")->trigger();
    QCOMPARE(f.prompt.shown().size(), std::size_t{1});
    QCOMPARE(f.Shown("txt_last_update_time"), QString("03/15/26 18:00:00"));
  }

  // The timer's menus and entries; a tick starts the due tables' workers; "S&ynchronize Now"
  // starts the selected table's whatever its settings.
  void theTimerAndSynchronizeNow() {
    Fixture f;
    f.WriteSettings();
    f.c->Execute("UPDATE tstables SET freq = 1 WHERE tablename = 'tsmdm030'");
    f.Open();
    // The login's password, as the launches take it from the console's one LoginSettings (the
    // test database needs none).
    f.settings.password = "s3c;ret";
    f.settings.connectionString =
        ConnectionString::Build(f.settings.dsn, f.settings.userName, f.settings.password);
    ScopedClock clock(kNow);
    ConsoleSession& session = f.window->session();
    f.Action("Start_Timer")->trigger();
    QVERIFY(!f.Action("Start_Timer")->isEnabled());
    QVERIFY(f.Action("Stop_Timer")->isEnabled());
    QVERIFY(session.tmr_getdata().isActive());
    QCOMPARE(f.MessageText(), std::string("(03/15/26 18:00:00) Timer Started\r\n"));
    session.Tick();
    session.Tick();
    QCOMPARE(f.launches.size(), std::size_t{2});
    QCOMPARE(f.launches[0].argument, f.settings.WorkerConnectionString() + "," +
                                         f.settings.database + ",tsmdm030," +
                                         f.settings.logDirectory + ",cn=ERP1, o=Acme");

    f.Action("Stop_Timer")->trigger();
    QVERIFY(f.Action("Start_Timer")->isEnabled());
    QVERIFY(!f.Action("Stop_Timer")->isEnabled());
    QVERIFY(!session.tmr_getdata().isActive());
    QVERIFY(f.MessageText().ends_with("(03/15/26 18:00:00) Timer Stopped\r\n"));

    // tscfg200 has "Auto Synchronize" off: only "S&ynchronize Now" starts it.
    f.launches.clear();
    f.window->OnClickShowNode("tscfg200");
    session.tables()[9].minuteCount = 7;
    QTest::mouseClick(f.Find<QPushButton>("CmdLoad"), Qt::LeftButton);
    QTest::mouseClick(f.Find<QPushButton>("CmdLoad"), Qt::LeftButton);
    QCOMPARE(f.launches.size(), std::size_t{2});
    QVERIFY(f.launches[1].argument.find(",tscfg200,") != std::string::npos);
    QCOMPARE(session.tables()[9].minuteCount, 7);
  }

  // A worker program that is missing gives an alert naming the table and why.
  void aWorkerThatCannotStartGivesAnAlert() {
    Fixture f;
    f.Open(false);
    ScopedEnv missing(kWorkerVariable, (f.dir.path() / "no-such-worker").string());
    f.window->OnClickShowNode("tsmdm100");
    QTest::mouseClick(f.Find<QPushButton>("CmdLoad"), Qt::LeftButton);
    QVERIFY(f.window->boxes().alerts() != nullptr);
    QVERIFY(f.window->boxes().alerts()->isVisible());
    const std::string alert = f.window->boxes().AlertBox().text();
    QVERIFY2(
        alert.find(")  Data copy of Table tsmdm100 could not be started: ") != std::string::npos,
        alert.c_str());
    QVERIFY2(alert.find("no-such-worker") != std::string::npos, alert.c_str());
  }

  void theLayoutFollowsTheWindow_data() {
    QTest::addColumn<int>("width");  // the client area's, in pixels
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("settings");
    QTest::newRow("wide, grid") << 1200 << 700 << false;
    QTest::newRow("small, settings") << 400 << 300 << true;
  }
  void theLayoutFollowsTheWindow() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, settings);
    Fixture f;
    f.Open();
    if (settings) f.window->OnClickShowNode("tsmdm030");
    QWidget* client = f.window->centralWidget();
    const int menu = f.window->height() - client->height();
    f.window->resize(width, height + menu);
    QTRY_COMPARE(client->size(), QSize(width, height));
    const MainLayout l = resizepictureattributes(width * 15, height * 15, settings);
    auto px = [](const TwipsRect& r) {
      return QRect(Twips(r.left), Twips(r.top), Twips(r.width), Twips(r.height));
    };
    QCOMPARE(f.tree()->geometry(), px(l.tree));
    QCOMPARE(f.Find<QWidget>("Pic_Data")->geometry(), px(l.pic_data));
    QCOMPARE(f.grid()->geometry(), px(l.grid));
    for (int c = 0; c < 5; ++c) QCOMPARE(f.grid()->columnWidth(c), Twips(l.grid_columns[c]));
    QCOMPARE(f.Find<QWidget>("FrameMess")->geometry(), px(l.message_frame));
    QCOMPARE(f.Find<QWidget>("txtMessageBox")->geometry(), px(l.message_box));
    QCOMPARE(f.Find<QWidget>("lblLogDir")->y(), Twips(l.log_dir_top));
    QCOMPARE(f.frame()->pos(), QPoint(0, 0));
  }

  // A window lower than 1000 twips becomes 500 high.
  void aLowWindowSnapsTo500Twips() {
    Fixture f;
    f.Open();
    QWidget* client = f.window->centralWidget();
    const int menu = f.window->height() - client->height();
    f.window->resize(800, menu + Twips(1500));
    QTRY_COMPARE(client->height(), Twips(1500));
    f.window->resize(800, menu + Twips(900));
    QTRY_COMPARE(client->height(), Twips(500));
    QCOMPARE(f.tree()->height(), Twips(425));
    QCOMPARE(f.Find<QWidget>("Pic_Data")->height(), Twips(500));
  }

  // "&Exit" and the title bar's close: refused while a worker is connected, asked otherwise
  // (No by default), and after Yes the boxes go to their history files.
  void theExitProcedure() {
    Fixture f;
    f.Open();
    ScopedClock clock(kNow);
    f.window->MessageHandler().writeToMessageBox(Variant(kCopied), "copied");
    f.window->MessageHandler().WriteToAlertBox(Variant(kCopied), "failed");

    // A worker holds an instance.
    QLocalSocket worker;
    worker.connectToServer(
        QString::fromStdString(protocol::SocketPath(protocol::kMessHandlerClass).string()));
    QTRY_COMPARE(worker.state(), QLocalSocket::ConnectedState);
    QTRY_COMPARE(f.window->boxes().InstanceCount(), 2);
    f.prompt.QueueAnswer(Answer::kYes);
    f.Action("mnuExit")->trigger();
    QVERIFY(f.window->close() == false);
    QCOMPARE(f.prompt.texts(),
             (std::vector<std::string>{kJobsInProgressMessage, kJobsInProgressMessage}));
    QVERIFY(f.window->isVisible());
    QVERIFY(!std::filesystem::exists(f.Log("MessageBoxLog.txt")));
    QVERIFY(!std::filesystem::exists(f.Log("AlertBoxLog.txt")));

    // It has ended: the operator is asked, and No keeps everything.
    worker.disconnectFromServer();
    QTRY_COMPARE(f.window->boxes().InstanceCount(), 1);
    f.prompt.Clear();
    f.Action("mnuExit")->trigger();
    QCOMPARE(f.prompt.texts(), std::vector<std::string>{kExitQuestion});
    QCOMPARE(f.prompt.shown()[0].default_answer, Answer::kNo);
    QVERIFY(f.window->isVisible());
    QVERIFY(!std::filesystem::exists(f.Log("MessageBoxLog.txt")));

    f.prompt.QueueAnswer(Answer::kYes);
    f.Action("mnuExit")->trigger();
    QVERIFY(!f.window->isVisible());
    QVERIFY(f.window->boxes().alerts() == nullptr);
    const std::string messages = ReadFile(f.Log("MessageBoxLog.txt"));
    QVERIFY2(messages.find("(03/14/26 09:05:07) copied") != std::string::npos, messages.c_str());
    QVERIFY(ReadFile(f.Log("AlertBoxLog.txt")).find("(03/14/26 09:05:07) failed") !=
            std::string::npos);
    // Closed by the program after "&Exit": no second question.
    QCOMPARE(f.prompt.shown().size(), std::size_t{2});
  }

  // The question leaves the console serving: a worker that connects while it is open keeps
  // the console open after Yes; one that came and went before the answer does not.
  void theExitGuardHoldsWhenTheAnswerComes_data() {
    QTest::addColumn<bool>("leaves");
    QTest::newRow("a worker connects meanwhile") << false;
    QTest::newRow("a worker comes and goes meanwhile") << true;
  }
  void theExitGuardHoldsWhenTheAnswerComes() {
    QFETCH(bool, leaves);
    Fixture f;
    f.Open();
    QLocalSocket worker;
    f.prompt.WhileAsking([&] {
      worker.connectToServer(
          QString::fromStdString(protocol::SocketPath(protocol::kMessHandlerClass).string()));
      QTRY_COMPARE(f.window->boxes().InstanceCount(), 2);
      if (leaves) {
        worker.disconnectFromServer();
        QTRY_COMPARE(f.window->boxes().InstanceCount(), 1);
      }
    });
    f.prompt.QueueAnswer(Answer::kYes);
    f.Action("mnuExit")->trigger();
    if (leaves) {
      QCOMPARE(f.prompt.texts(), std::vector<std::string>{kExitQuestion});
      QVERIFY(!f.window->isVisible());
      QVERIFY(std::filesystem::exists(f.Log("MessageBoxLog.txt")));
    } else {
      QCOMPARE(f.prompt.texts(), (std::vector<std::string>{kExitQuestion, kJobsInProgressMessage}));
      QVERIFY(f.window->isVisible());
      QVERIFY(!std::filesystem::exists(f.Log("MessageBoxLog.txt")));
    }
  }

  // The desktop session ends: the window closes without the guard and the question, even with
  // a worker connected, and the boxes still go to their history files.
  void theEndOfTheDesktopSessionSkipsTheExitProcedure() {
    Fixture f;
    f.Open();
    ScopedClock clock(kNow);
    f.window->MessageHandler().writeToMessageBox(Variant(kCopied), "copied");
    QLocalSocket worker;
    worker.connectToServer(
        QString::fromStdString(protocol::SocketPath(protocol::kMessHandlerClass).string()));
    QTRY_COMPARE(f.window->boxes().InstanceCount(), 2);
    f.window->SessionEnding();
    QVERIFY(f.window->close());
    QVERIFY(f.prompt.shown().empty());
    QVERIFY(!f.window->isVisible());
    QVERIFY(ReadFile(f.Log("MessageBoxLog.txt")).find("(03/14/26 09:05:07) copied") !=
            std::string::npos);
  }

  // A table's history from its row's menu: its runs newest first (a failure red, its text the
  // tool tip), and the chart of rows and durations, saved as a PNG picture.
  void theHistoryWindow() {
    Fixture f;
    f.WriteSettings();
    operations::JobRun copied;
    copied.table = "tsmdm030";
    copied.method = "changed";
    copied.host = "h1";
    copied.pid = 11;
    copied.started = kCopied;
    copied.ended = kCopied.AddSeconds(65);
    copied.inserted = 1200;
    copied.updated = 4;
    copied.rows_after = 1204;
    operations::JobRun failed = copied;
    failed.started = kCopied.AddSeconds(600);
    failed.ended = kCopied.AddSeconds(602);
    failed.outcome = operations::RunOutcome::kFailed;
    failed.inserted = failed.updated = 0;
    failed.rows_after.reset();
    failed.failure = "Connection.Open: the database is locked";
    operations::RecordRun(*f.c, copied, 90);
    operations::RecordRun(*f.c, failed, 90);
    f.Open();
    QMenu* menu = f.window->TableMenu(*CatalogueIndex("tsmdm030"));
    QAction* history = menu->findChild<QAction*>("mnuTableHistory");
    QVERIFY(history != nullptr);
    QCOMPARE(history->text(), QString("History"));
    history->trigger();
    auto* window = f.window->findChild<frmHistory*>("frmHistory");
    QVERIFY(window != nullptr);
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QString("History of tsmdm030"));
    const QAbstractItemModel& runs = window->model();
    QCOMPARE(runs.rowCount(), 2);
    QCOMPARE(runs.index(0, 3).data().toString(), QString("failed"));
    QCOMPARE(runs.index(0, 3).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    QCOMPARE(runs.index(0, 0).data(Qt::ToolTipRole).toString(),
             QString("Connection.Open: the database is locked"));
    QCOMPARE(runs.index(1, 3).data().toString(), QString("copied"));
    QVERIFY(!runs.index(1, 3).data(Qt::ForegroundRole).isValid());
    QCOMPARE(runs.index(1, 4).data().toString(), QString("1,200"));
    QCOMPARE(runs.index(1, 7).data().toString(), QString("1,204"));
    QCOMPARE(runs.index(1, 8).data().toString(), QString("1:05"));
    const QList<QAbstractSeries*> series = window->chart()->chart()->series();
    QCOMPARE(series.size(), 2);
    QCOMPARE(static_cast<QLineSeries*>(series[0])->count(), 2);
    const QString png = QString::fromStdString((f.dir.path() / "history.png").string());
    QVERIFY(window->SaveChart(png));
    QCOMPARE(ReadFile(png.toStdString()).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

    // "History" in "&View" opens the same window for the table shown.
    f.window->OnClickShowNode("tsmdm030");
    f.Action("mnuHistory")->trigger();
    QCOMPARE(f.window->findChildren<frmHistory*>("frmHistory").size(), 1);
    delete menu;
  }

  void theAboutBox() {
    Fixture f;
    f.Open();
    f.Action("mnuAbout")->trigger();
    auto* about = f.window->findChild<frmAbout*>("frmAbout");
    QVERIFY(about != nullptr);
    QVERIFY(about->isVisible());
    QVERIFY(!about->isModal());
    QCOMPARE(about->windowTitle(), QString("Tarvik Service Scheduler"));
    QCOMPARE(about->size(), QSize(Twips(9315), Twips(6615)));
    QVERIFY(!(about->windowFlags() & Qt::WindowMinMaxButtonsHint));
    for (const auto& [name, twips] : std::vector<std::pair<const char*, QRect>>{
             {"picAbout", {0, 0, 9315, 5910}}, {"cmdOK", {4200, 6120, 975, 375}}}) {
      const QString mismatch =
          qor::testing::DesignedPlaceMismatch(about->findChild<QWidget*>(name), twips);
      QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
    // The main window stays usable while it is open.
    f.Action("mnuRefresh")->trigger();
    QPointer<frmAbout> open(about);
    QTest::mouseClick(about->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    QTRY_VERIFY(open.isNull());
  }

  // Without its connection or its settings the console does not run; the message says why.
  void aStartThatFailsSaysWhy() {
    {
      Fixture f;
      f.settings.connectionString = "DSN=qor_no_such_source";
      f.settings.database.clear();
      frmMain window(f.settings, kMainWindowCaption, f.prompt, {});
      QVERIFY(!window.Start());
      QCOMPARE(f.prompt.shown().size(), std::size_t{1});
      QVERIFY2(f.ShownTexts().find("qor_no_such_source") != std::string::npos ||
                   f.ShownTexts().find("not found") != std::string::npos,
               f.ShownTexts().c_str());
    }
    Fixture f;
    f.c->Execute("DROP TABLE tstables");
    frmMain window(f.settings, kMainWindowCaption, f.prompt, {});
    QVERIFY(!window.Start());
    QCOMPARE(f.prompt.shown().size(), std::size_t{1});
    QVERIFY2(f.ShownTexts() != "[]", f.ShownTexts().c_str());
  }
};

}  // namespace qor::console

int main(int argc, char** argv) {
  qor::testing::InitializeTestProcess();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  qor::console::TestFrmMain test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_frm_main.moc"
