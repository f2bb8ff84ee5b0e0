/*
 * The console's main window. Its members are built in a chain, each from the ones before it: the
 * client area, the tree, the log label, Pic_Data, the message frame, the boxes over that frame,
 * the session over the settings and boxes, then the grid and the editor over the session's tables.
 * Start places the window, opens the session and shows the grid for the root group, and Relayout
 * fits every child to the client area whenever that area resizes. Clicks switch between the grid
 * for a group and the settings frame for a table, and context menus offer a table's history and
 * the release of its claim. Closing asks the session to confirm unless the exit is already
 * confirmed or the desktop session is ending; EndConsole then stops the timer and writes the
 * histories.
 */
#include "console/windows/frm_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QSessionManager>
#include <QTimer>

#include "common/twips.h"
#include "console/rules/claim_release.h"
#include "console/rules/console_catalogue.h"
#include "console/rules/main_layout.h"

namespace qor::console {
namespace {

// Each edge goes through Twips on its own: a rect at left 240 twips starts at Twips(240) pixels.
QRect Pixels(const TwipsRect& r) {
  return QRect(Twips(r.left), Twips(r.top), Twips(r.width), Twips(r.height));
}

// Becomes the parent of the tree, the label and Pic_Data, so its size is the space that Relayout
// divides up.
QWidget* MakeClientArea(QMainWindow* window) {
  auto* client = new QWidget(window);
  client->setObjectName("frmMainClient");
  window->setCentralWidget(client);
  return client;
}

QWidget* MakePicData(QWidget* client) {
  auto* pic_data = new QWidget(client);
  pic_data->setObjectName("Pic_Data");
  // A first place only; Relayout sets the real geometry.
  pic_data->setGeometry(Twips(3840), Twips(120), Twips(7215), Twips(7215));
  return pic_data;
}

}  // namespace

// C++ initialises members in the order they are declared, so this chain, in which boxes_ uses
// message_frame_, session_ uses boxes_, and grid_ and editor_ use session_, holds only while the
// declarations keep this same order.
frmMain::frmMain(LoginSettings& settings, const std::string& caption, Prompt& prompt,
                 ConsoleSession::Options options, QWidget* parent)
    : QMainWindow(parent),
      settings_(settings),
      prompt_(prompt),
      client_(MakeClientArea(this)),
      tree_(new TreeMain(client_)),
      log_dir_label_(new QLabel(client_)),
      pic_data_(MakePicData(client_)),
      message_frame_(new FrameMess(pic_data_)),
      boxes_(*message_frame_, settings_.logDirectory),
      session_(settings_, boxes_, prompt_, std::move(options)),
      grid_(new GridInfo(session_.tables(), session_.operations(), pic_data_)),
      editor_(session_.tables(), session_.connection(), prompt_) {
  setObjectName("frmMain");
  setWindowTitle(QString::fromStdString(caption));
  tree_->setGeometry(0, 0, Twips(1815), Twips(3015));
  log_dir_label_->setObjectName("lblLogDir");
  log_dir_label_->setGeometry(Twips(75), Twips(7200), Twips(3165), Twips(390));
  grid_->setGeometry(0, Twips(120), Twips(4575), Twips(2535));
  // Built in the body because it needs editor_, which exists only after the initialiser list; the
  // destructor deletes it explicitly.
  frame_ = new SettingsFrame(editor_, pic_data_);
  frame_->move(Twips(1320), 0);
  message_frame_->move(0, Twips(5160));
  // Keeps the message pane stacked above the grid and the settings frame where they overlap.
  message_frame_->raise();
  BuildMenus();
  // A first size: the design's client size plus the menu bar's hint; Start corrects it once the
  // window is laid out.
  resize(Twips(kMainWindowWidth), Twips(kMainWindowHeight) + menuBar()->sizeHint().height());

  connect(tree_, &QTreeView::clicked, this,
          [this](const QModelIndex& node) { OnClickShowNode(TreeMain::Text(node)); });
  connect(tree_, &QTreeView::expanded, this, &frmMain::Tree_Main_ExpandCollapse);
  connect(tree_, &QTreeView::collapsed, this, &frmMain::Tree_Main_ExpandCollapse);
  connect(grid_, &QTableView::doubleClicked, this,
          [this](const QModelIndex& cell) { OnClickShowNode(grid_->TableNameAt(cell.row())); });
  // Keeps the Save menu entry enabled and disabled together with the frame's own save.
  frame_->save_enabled_changed = [this](bool enabled) { mnuSave->setEnabled(enabled); };
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // A click on empty space gives row -1, which is no table, so no menu opens.
    if (std::optional<int> index = grid_->grid_model().TableIndex(grid_->indexAt(at).row())) {
      TableMenu(*index)->popup(grid_->viewport()->mapToGlobal(at));
    }
  });
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const std::string node = TreeMain::Text(tree_->indexAt(at)).toStdString();
    if (std::optional<int> index = CatalogueIndex(node)) {
      TableMenu(*index)->popup(tree_->viewport()->mapToGlobal(at));
    }
  });
  // An index means a single table changed; none means all of them did, so the whole grid is
  // refreshed.
  session_.OnOperationsChanged([this](std::optional<int> index) {
    if (index) {
      grid_->TableChanged(*index);
    } else {
      grid_->Refresh();
    }
  });
  // A console that stands by says so in its title, after the design's caption.
  session_.OnLeadChanged([this, caption] {
    const std::string lead = session_.LeadText();
    setWindowTitle(QString::fromStdString(lead.empty() ? caption : caption + " - " + lead));
  });
  // Starts a worker now for the table that the editor has selected.
  frame_->synchronize_now = [this] { session_.LaunchWorker(editor_.mainptr()); };
  // Needed so that each resize of the client area reaches Relayout.
  client_->installEventFilter(this);
  // Only flags the ending; closeEvent then skips the question that nobody would be there to
  // answer.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { SessionEnding(); });
}

frmMain::~frmMain() {
  // The frame's controls would report their focus leaving to an editor that is gone.
  client_->removeEventFilter(this);
  // Deleted here, in the body, while editor_ still exists; otherwise the frame would be deleted
  // along with pic_data_ in QWidget's destructor, after the members, editor_ among them, were
  // gone.
  delete frame_;
}

void frmMain::BuildMenus() {
  QMenu* application = menuBar()->addMenu("&Application");
  mnuSave = application->addAction("&Save");
  mnuSave->setObjectName("mnuSave");
  // The same save as the button's: an entry that is enabled but does nothing would only
  // puzzle the operator.
  connect(mnuSave, &QAction::triggered, this, [this] { frame_->Save(); });
  QAction* exit = application->addAction("&Exit");
  exit->setObjectName("mnuExit");
  connect(exit, &QAction::triggered, this, &frmMain::Exit);

  QMenu* synchronization = menuBar()->addMenu("&Synchronization");
  Start_Timer = synchronization->addAction("Start &Timer");
  Start_Timer->setObjectName("Start_Timer");
  connect(Start_Timer, &QAction::triggered, this, &frmMain::StartTimer);
  Stop_Timer = synchronization->addAction("St&op Timer");
  Stop_Timer->setObjectName("Stop_Timer");
  // Stop stays disabled until Start Timer has been used.
  Stop_Timer->setEnabled(false);
  connect(Stop_Timer, &QAction::triggered, this, &frmMain::StopTimer);

  QMenu* view = menuBar()->addMenu("&View");
  QAction* refresh = view->addAction("&Refresh");
  refresh->setObjectName("mnuRefresh");
  connect(refresh, &QAction::triggered, this, &frmMain::Refresh);
  QAction* alerts = view->addAction("&Alerts");
  alerts->setObjectName("mnuAlerts");
  connect(alerts, &QAction::triggered, this, [this] { boxes_.ShowAlertsWindow(); });
  QAction* history = view->addAction("&History");
  history->setObjectName("mnuHistory");
  // The table chosen in the grid when the grid is showing, otherwise the editor's table.
  connect(history, &QAction::triggered, this, [this] { ShowHistory(TableInView()); });

  QMenu* help = menuBar()->addMenu("&Help");
  QAction* about = help->addAction("About Tarvik &Service Scheduler");
  about->setObjectName("mnuAbout");
  connect(about, &QAction::triggered, this, &frmMain::ShowAbout);
}

bool frmMain::Start() {
  // primaryScreen may be null when there is no screen at all; the window then stays where it is.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().topLeft());
  }
  // The menu bar's height is known once the window is laid out: the client area keeps the
  // design's size.
  layout()->activate();
  // Grows or shrinks the window by the client area's shortfall: a client 30 pixels lower than the
  // design makes the window 30 pixels taller.
  resize(width() + Twips(kMainWindowWidth) - client_->width(),
         height() + Twips(kMainWindowHeight) - client_->height());
  Relayout();
  mnuSave->setEnabled(false);
  log_dir_label_->setText(QString::fromStdString("Log Directory: " + settings_.logDirectory));
  log_dir_label_->adjustSize();
  // A failed open returns before started_ is set, so closing the window afterwards asks nothing.
  if (!session_.Open()) return false;
  frame_->hide();
  message_frame_->show();
  Stop_Timer->setEnabled(false);
  // The root group's bounds: the whole catalogue is shown first.
  lower_ = RootGroup().lower;
  upper_ = RootGroup().upper;
  ShowGrid();
  // From here on, closeEvent asks before the window goes.
  started_ = true;
  return true;
}

void frmMain::Relayout() {
  // A minimised window reports a client size that is not worth laying out.
  if (isMinimized()) return;
  const QSize client = client_->size();
  // The client size in pixels times 15 gives the twips that resizepictureattributes works in.
  const MainLayout l = resizepictureattributes(client.width() * 15, client.height() * 15,
                                               !frame_->isHidden(), kSettingsFrameHeight);
  // The layout may choose another height; the snapped height keeps the window's extra over its
  // client area and adds the layout's client height in pixels.
  if (l.window_height != client.height() * 15) {
    // Once the resize that brought us here is done: a window cannot take a new size in the
    // middle of its own layout.
    const int snapped = height() - client.height() + Twips(l.window_height);
    // The later resize brings the client area back through the event filter into Relayout.
    QTimer::singleShot(0, this, [this, snapped] { resize(width(), snapped); });
  }
  tree_->setGeometry(Pixels(l.tree));
  log_dir_label_->move(log_dir_label_->x(), Twips(l.log_dir_top));
  pic_data_->setGeometry(Pixels(l.pic_data));
  grid_->setGeometry(Pixels(l.grid));
  // The five grid column widths come in twips and go to the grid in pixels.
  std::array<int, 5> columns{};
  for (std::size_t c = 0; c < columns.size(); ++c) columns[c] = Twips(l.grid_columns[c]);
  grid_->SetColumnWidths(columns);
  // Overrides the constructor's place at 1320 twips: the settings frame now starts at the corner
  // of Pic_Data.
  frame_->move(0, 0);
  message_frame_->setGeometry(Pixels(l.message_frame));
  message_frame_->PlaceMessageBox(Pixels(l.message_box));
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
  // Only the client area's resizes lead to Relayout; every event is still passed on to the base
  // filter.
  if (watched == client_ && event->type() == QEvent::Resize) Relayout();
  return QMainWindow::eventFilter(watched, event);
}

void frmMain::ShowGrid() {
  frame_->hide();
  grid_->show();
  grid_->show_Detail_info(lower_, upper_);
}

void frmMain::OnClickShowNode(const QString& node) {
  const std::string text = node.toStdString();
  // Group nodes are handled by expanding and collapsing, so a click on one changes nothing here.
  if (FindGroup(text) != nullptr) return;
  // A node that is neither a group nor a catalogue table still switches to the settings frame,
  // which then shows the table already selected.
  if (std::optional<int> index = CatalogueIndex(text)) editor_.Select(*index);
  grid_->hide();
  frame_->show();
  frame_->ShowSettings();
}

void frmMain::Tree_Main_ExpandCollapse(const QModelIndex& node) {
  // A node that is no group keeps the earlier bounds, so the grid shows the same range again.
  if (const CatalogueGroup* group = FindGroup(TreeMain::Text(node).toStdString())) {
    lower_ = group->lower;
    upper_ = group->upper;
  }
  ShowGrid();
  // Selects the node that was just expanded or collapsed.
  tree_->setCurrentIndex(node);
}

void frmMain::Refresh() {
  session_.Refresh();
  // Whatever was loaded is shown, after a failed load too.
  if (!frame_->isHidden()) {
    // The settings frame, when it is showing, is redrawn from the reloaded data; otherwise the
    // grid, for the same bounds.
    frame_->ShowSettings();
  } else if (!grid_->isHidden()) {
    grid_->show_Detail_info(lower_, upper_);
  }
}

void frmMain::StartTimer() {
  session_.StartTimer();
  Start_Timer->setEnabled(false);
  Stop_Timer->setEnabled(true);
}

void frmMain::StopTimer() {
  session_.StopTimer();
  Start_Timer->setEnabled(true);
  Stop_Timer->setEnabled(false);
}

void frmMain::ShowAbout() {
  // The box deletes itself on close and the QPointer turns null, so a closed box is built afresh,
  // while an open one is only raised.
  if (about_.isNull()) about_ = new frmAbout(this);
  about_->show();
  about_->raise();
}

QMenu* frmMain::TableMenu(int index) {
  auto* menu = new QMenu(this);
  menu->setObjectName("mnuTable");
  // Built again on every right-click, so the release entry's state is read at that moment, and the
  // menu is deleted once it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* history = menu->addAction("History");
  history->setObjectName("mnuTableHistory");
  connect(history, &QAction::triggered, this, [this, index] { ShowHistory(index); });
  QAction* release = menu->addAction("Release claim");
  release->setObjectName("mnuReleaseClaim");
  // Offered for a claim whose owner is known to be gone; the release looks again.
  const auto& claim = session_.operations()[index].claim;
  // Disabled when the table has no claim, or when ReleasableClaim turns the claim down.
  release->setEnabled(claim && ReleasableClaim(*claim));
  connect(release, &QAction::triggered, this, [this, index] { session_.ReleaseClaim(index); });
  return menu;
}

// The grid's current row wins while the grid shows; a hidden grid, or a row that is no table,
// falls back to the editor's table.
int frmMain::TableInView() const {
  if (!grid_->isHidden()) {
    if (std::optional<int> index = grid_->grid_model().TableIndex(grid_->currentIndex().row())) {
      return *index;
    }
  }
  return editor_.mainptr();
}

frmHistory* frmMain::ShowHistory(int index) {
  // operator[] makes a null entry the first time, so each table index gets at most one window.
  QPointer<frmHistory>& window = histories_[index];
  if (window.isNull()) {
    window = new frmHistory(std::string(TableCatalogue()[static_cast<std::size_t>(index)].name),
                            session_.connection(), this);
  } else {
    // An open window is reloaded and raised instead of being opened a second time.
    window->Reload();
  }
  window->show();
  window->raise();
  return window;
}

void frmMain::Exit() {
  // Anything but a confirmation leaves the console running.
  if (session_.AskToExit() != ExitDecision::kConfirmed) return;
  EndConsole();
  close();
}

void frmMain::EndConsole() {
  // Set first, so that close() and closeEvent after it do not ask a second time.
  exit_confirmed_ = true;
  // Stopped before the histories are written, so the timer fires no more during the exit.
  session_.tmr_getdata().stop();
  session_.WriteHistoriesAtExit();
  // Only the about box is closed here; the other windows are left to Qt and their own parents.
  if (!about_.isNull()) about_->close();
}

// Only records the ending; closeEvent acts on it.
void frmMain::SessionEnding() { session_ending_ = true; }

void frmMain::closeEvent(QCloseEvent* event) {
  // Three cases: a console that never started closes without asking; one whose desktop session is
  // ending closes without asking; any other unconfirmed close asks, and a refusal ignores the
  // event.
  if (started_ && !exit_confirmed_ && (session_ending_ || qApp->isSavingSession())) {
    // Nobody is there to answer, and the session will not wait for a refusal.
    EndConsole();
  } else if (started_ && !exit_confirmed_) {
    if (session_.AskToExit() != ExitDecision::kConfirmed) {
      event->ignore();
      return;
    }
    EndConsole();
  }
  event->accept();
}

}  // namespace qor::console
