// frmMain: the console's working window, opened by a login that passes. At the left the
// catalogue's tree; at the right either the detail grid of a group or the settings frame of
// one table, with the message pane below; the log directory under the tree. It is the window
// front of the ConsoleSession, which holds the connection, the timer, the launches and the
// clsMessHandler socket; the window only shows and forwards.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <map>
#include <string>

#include "common/prompt.h"
#include "console/rules/login_settings.h"
#include "console/rules/settings_editor.h"
#include "console/session/console_session.h"
#include "console/windows/console_boxes.h"
#include "console/windows/frame_mess.h"
#include "console/windows/frm_about.h"
#include "console/windows/frm_history.h"
#include "console/windows/grid_info.h"
#include "console/windows/settings_frame.h"
#include "console/windows/tree_main.h"

namespace qor::console {

inline constexpr const char* kMainWindowCaption =
    "Tarvik Service Scheduler - Server Application Console";

class frmMain : public QMainWindow {
 public:
  // Builds the window; Start() opens it. `settings` is the console's one LoginSettings (its
  // log directory may change); messages and questions go through `prompt`.
  // REQUIRES: `settings` and `prompt` outlive the window; the process holds the ConsoleLock.
  frmMain(LoginSettings& settings, const std::string& caption, Prompt& prompt,
          ConsoleSession::Options options, QWidget* parent = nullptr);
  ~frmMain() override;

  // The start-up: the window at the top-left corner and laid out, the tree, the log
  // directory, the console's connection and settings, the grid of all seventeen tables, the
  // socket and the window's own clsMessHandler instance. A failure has shown its message and
  // returns false: the console must end.
  bool Start();

  ConsoleBoxes& boxes() { return boxes_; }
  ConsoleSession& session() { return session_; }
  SettingsEditor& editor() { return editor_; }
  clsMessHandler& MessageHandler() { return session_.MessageHandler(); }
  MessHandlerServer& server() { return session_.server(); }

  // OnClickShowNode: the settings of the table named `node` (a catalogue table's name selects
  // it; any other text keeps the selected one); the root's or a group's name changes nothing.
  void OnClickShowNode(const QString& node);
  // "&Exit": the exit procedure, and the window closes when it is confirmed.
  void Exit();
  // The history window of the table at catalogue index `index`, opened or brought up.
  frmHistory* ShowHistory(int index);
  // The table that "History" in "&View" opens: the grid's current row while the grid is shown
  // and a table row is current, else the table of the settings frame.
  int TableInView() const;
  // The menu of a table's row in the grid or its node in the tree.
  QMenu* TableMenu(int index);
  // The desktop session is ending (Qt's session manager asks the program to commit its data):
  // the close that follows skips the exit procedure's guard and question, as a close by the
  // system does; the boxes still go to their history files.
  void SessionEnding();

 protected:
  // Closing from the title bar runs the exit procedure; a close that follows a confirmed exit
  // does not ask again.
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  // resizepictureattributes for the window's client area as it is now.
  void Relayout();
  void ShowGrid();
  void Tree_Main_ExpandCollapse(const QModelIndex& node);
  void Refresh();
  void StartTimer();
  void StopTimer();
  void ShowAbout();
  // After a confirmed exit: the boxes to their history files, the other windows closed.
  void EndConsole();

  LoginSettings& settings_;
  Prompt& prompt_;
  // Owned by the window through Qt's parent chain; made before the members below.
  QWidget* client_ = nullptr;
  TreeMain* tree_ = nullptr;
  QLabel* log_dir_label_ = nullptr;
  QWidget* pic_data_ = nullptr;
  FrameMess* message_frame_ = nullptr;
  ConsoleBoxes boxes_;
  ConsoleSession session_;
  // Shows the session's settings, so made after it.
  GridInfo* grid_ = nullptr;
  SettingsEditor editor_;
  SettingsFrame* frame_ = nullptr;
  QAction* mnuSave = nullptr;
  QAction* Start_Timer = nullptr;
  QAction* Stop_Timer = nullptr;
  QPointer<frmAbout> about_;
  std::map<int, QPointer<frmHistory>> histories_;
  // The group whose range the grid shows (`lower`, `upper`).
  int lower_ = 0;
  int upper_ = kCatalogueSize - 1;
  bool started_ = false;
  bool exit_confirmed_ = false;
  bool session_ending_ = false;
};

}  // namespace qor::console
