// Frame: the settings of one table, on the right-hand side of the main window in place of the
// grid. Its controls pass their events to the SettingsEditor, which holds the rules, and show
// what it holds.
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>

#include "console/rules/settings_editor.h"

namespace qor::console {

class SettingsFrame : public QFrame {
 public:
  // REQUIRES: `editor` outlives the frame.
  SettingsFrame(SettingsEditor& editor, QWidget* parent = nullptr);

  // show_frame_info for the editor's `mainptr`.
  void ShowSettings();
  // "&Save", the button's and the menu entry's.
  void Save();

  // Runs whenever "&Save" and "R&eset" are enabled or disabled, with the new state (for the
  // menu entry "&Save").
  std::function<void(bool enabled)> save_enabled_changed;
  // "S&ynchronize Now" was pressed.
  std::function<void()> synchronize_now;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  // Everything the editor shows.
  void Display();
  // The buttons as the editor's rules left them.
  void ShowButtons();
  void Chk_Data_Transfer_Click(bool checked);
  void Opt_Selected(SyncMethod method, bool checked);
  void txt_timer_LostFocus();
  void Cmd_Reset_Click();

  SettingsEditor& editor_;
  // Owned by the frame through Qt's parent chain.
  QLabel* lbl_tabel = nullptr;
  QLineEdit* txt_tablename = nullptr;
  QLabel* lbl_tabledesc = nullptr;
  QGroupBox* FrameSettings = nullptr;
  QCheckBox* Chk_Data_Transfer = nullptr;
  QRadioButton* Opt_FullData = nullptr;
  QRadioButton* Opt_ChangeData = nullptr;
  QLineEdit* txt_timer = nullptr;
  QLineEdit* txt_last_update_time = nullptr;
  QPushButton* cmd_save = nullptr;
  QPushButton* Cmd_Reset = nullptr;
  QPushButton* CmdLoad = nullptr;
  QPushButton* CmdAllowShrink = nullptr;
};

}  // namespace qor::console
