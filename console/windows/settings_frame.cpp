/*
 * The settings form of one table, a front for the SettingsEditor, which holds the values and
 * decides what is valid. Display copies editor_.shown() into the controls with their signals
 * blocked, so filling them is never taken as the operator's choice. Each operator action (check,
 * method, interval typing, leaving a field, Save, Reset, Allow Shrink) goes to the editor, and
 * then ShowButtons reads save_enabled again. Two optional callbacks reach outside: synchronize_now
 * for the Synchronize Now button and save_enabled_changed, told each time the buttons are set.
 */
#include "console/windows/settings_frame.h"

#include <QFocusEvent>
#include <QSignalBlocker>
#include <QTimer>

#include "common/qt_place.h"

namespace qor::console {
namespace {

// A copy of the font, bold; a size of 0 or less keeps the base font's size.
QFont Bold(const QFont& base, qreal points = 0) {
  QFont font = base;
  if (points > 0) font.setPointSizeF(points);
  font.setBold(true);
  return font;
}

// A read-only field that reads as text on the frame: no border, the frame's own background.
void LikeALabel(QLineEdit* field) {
  field->setFrame(false);
  field->setReadOnly(true);
  field->setFont(Bold(field->font()));
  QPalette palette = field->palette();
  // The field's text background takes the palette's button colour.
  palette.setColor(QPalette::Base, palette.color(QPalette::Button));
  field->setPalette(palette);
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

SettingsFrame::SettingsFrame(SettingsEditor& editor, QWidget* parent)
    : QFrame(parent), editor_(editor) {
  setObjectName("Frame");
  setFrameShape(QFrame::NoFrame);
  resize(Twips(6255), Twips(5055));
  BuildControls();

  connect(Chk_Data_Transfer, &QCheckBox::clicked, this, &SettingsFrame::Chk_Data_Transfer_Click);
  // A switch of method toggles both options, one off and one on; Opt_Selected drops the off, so
  // the editor hears each switch once.
  connect(Opt_FullData, &QRadioButton::toggled, this,
          [this](bool checked) { Opt_Selected(SyncMethod::kFullTable, checked); });
  connect(Opt_ChangeData, &QRadioButton::toggled, this,
          [this](bool checked) { Opt_Selected(SyncMethod::kChangedData, checked); });
  // textEdited, not textChanged: only the operator's typing reaches the editor, not Display's
  // setText.
  connect(txt_timer, &QLineEdit::textEdited, this,
          [this](const QString& text) { editor_.SetIntervalText(text.toStdString()); });
  // The filter catches these two controls' FocusOut events; see eventFilter.
  txt_timer->installEventFilter(this);
  Chk_Data_Transfer->installEventFilter(this);
  connect(cmd_save, &QPushButton::clicked, this, &SettingsFrame::Save);
  connect(Cmd_Reset, &QPushButton::clicked, this, &SettingsFrame::Cmd_Reset_Click);
  connect(CmdLoad, &QPushButton::clicked, this, [this] {
    // The callback may be unset, and then the button does nothing.
    if (synchronize_now) synchronize_now();
  });
  connect(CmdAllowShrink, &QPushButton::clicked, this, [this] { editor_.AllowShrink(); });
}

void SettingsFrame::BuildControls() {
  lbl_tabel = new QLabel("Table Name", this);
  lbl_tabel->setFont(Bold(lbl_tabel->font(), 9.75));
  Place(lbl_tabel, "lbl_tabel", 360, 360, 1815, 255);
  txt_tablename = Place(new QLineEdit(this), "txt_tablename", 2280, 360, 1455, 285);
  LikeALabel(txt_tablename);
  // The table name can be neither edited nor focused.
  txt_tablename->setEnabled(false);
  lbl_tabledesc = Place(new QLabel(this), "lbl_tabledesc", 3840, 360, 2295, 255);
  lbl_tabledesc->setFont(Bold(lbl_tabledesc->font()));

  FrameSettings =
      Place(new QGroupBox("Synchronization Settings", this), "FrameSettings", 240, 840, 6015, 3495);
  QGroupBox* f = FrameSettings;
  Place(new QLabel("Auto Synchronize", f), "lblAutoSynchronize", 240, 480, 2295, 255);
  Chk_Data_Transfer = Place(new QCheckBox(f), "Chk_Data_Transfer", 2760, 480, 255, 255);
  Place(new QLabel("Synchronization Method", f), "lblSynchronizationMethod", 240, 960, 2295, 255);
  Opt_FullData = Place(new QRadioButton("Full Table", f), "Opt_FullData", 2760, 960, 1215, 255);
  Opt_ChangeData =
      Place(new QRadioButton("Changed Data", f), "Opt_ChangeData", 4080, 960, 1455, 255);
  Place(new QLabel("Synchronize every", f), "lblSynchronizeEvery", 240, 1440, 2295, 255);
  txt_timer = Place(new QLineEdit(f), "txt_timer", 2760, 1440, 615, 285);
  txt_timer->setMaxLength(static_cast<int>(kIntervalMaxLength));
  Place(new QLabel("Minutes", f), "lblMinutes", 3720, 1440, 855, 255);
  Place(new QLabel("Table Last Synchronized On", f), "lblLastSynchronized", 240, 2040, 2295, 255);
  txt_last_update_time = Place(new QLineEdit(f), "txt_last_update_time", 2760, 2040, 2775, 255);
  LikeALabel(txt_last_update_time);
  cmd_save = Place(new QPushButton("&Save", f), "cmd_save", 480, 2760, 1500, 400);
  Cmd_Reset = Place(new QPushButton("R&eset", f), "Cmd_Reset", 3840, 2760, 1500, 400);
  // Save and Reset start disabled; ShowButtons sets them from the editor.
  cmd_save->setEnabled(false);
  Cmd_Reset->setEnabled(false);

  // Beyond the design's controls: the shrink guard's allowance, in the group's free corner.
  CmdAllowShrink =
      Place(new QPushButton("Allow Shr&ink...", f), "CmdAllowShrink", 2160, 2760, 1500, 400);
  CmdAllowShrink->setToolTip(
      "Let the next full copy of this table replace its rows by however few the ERP lists");

  CmdLoad = Place(new QPushButton("S&ynchronize Now", this), "CmdLoad", 2400, 4560, 1455, 375);
  // The button stands centred under the settings; a face wider than the design's grows it
  // both ways, so that its caption is never cut.
  if (const int wanted = CmdLoad->sizeHint().width(); wanted > CmdLoad->width()) {
    CmdLoad->setGeometry(CmdLoad->geometry().center().x() - wanted / 2, CmdLoad->y(), wanted,
                         CmdLoad->height());
  }
}

void SettingsFrame::Display() {
  const ShownSettings& shown = editor_.shown();
  // The blockers hold until the end of Display, ShowButtons included, so setChecked does not emit
  // toggled into the editor.
  const QSignalBlocker block_check(Chk_Data_Transfer);
  const QSignalBlocker block_full(Opt_FullData);
  const QSignalBlocker block_changed(Opt_ChangeData);
  txt_tablename->setText(Text(shown.table_name));
  lbl_tabledesc->setText(Text(shown.description));
  Place(lbl_tabledesc, "lbl_tabledesc", 3840, 360, 2295, 255);
  Chk_Data_Transfer->setChecked(shown.auto_synchronize);
  txt_timer->setText(Text(shown.interval));
  txt_last_update_time->setText(Text(shown.last_update));
  // Neither option for an undefined method: both are cleared, then one is chosen.
  for (QRadioButton* option : {Opt_FullData, Opt_ChangeData}) {
    // While auto-exclusive is on, a checked option cannot be cleared by setChecked(false), so it
    // is turned off for the clearing.
    option->setAutoExclusive(false);
    option->setChecked(false);
    option->setAutoExclusive(true);
  }
  // A method that is neither leaves both options clear.
  if (shown.method == SyncMethod::kFullTable) Opt_FullData->setChecked(true);
  if (shown.method == SyncMethod::kChangedData) Opt_ChangeData->setChecked(true);
  ShowButtons();
}

void SettingsFrame::ShowButtons() {
  const bool enabled = editor_.save_enabled();
  cmd_save->setEnabled(enabled);
  Cmd_Reset->setEnabled(enabled);
  // Anyone outside, such as a save menu item, is told the same state, when a callback is set.
  if (save_enabled_changed) save_enabled_changed(enabled);
}

void SettingsFrame::ShowSettings() {
  // The editor prepares the values to show before the controls copy them.
  editor_.Show();
  Display();
}

void SettingsFrame::Chk_Data_Transfer_Click(bool checked) {
  // clicked comes only from the operator, never from Display's setChecked.
  editor_.CheckClicked(checked);
  ShowButtons();
}

void SettingsFrame::Opt_Selected(SyncMethod method, bool checked) {
  if (!checked) return;
  editor_.MethodSelected(method);
  ShowButtons();
}

void SettingsFrame::txt_timer_LostFocus() {
  // A rejected interval keeps the focus on the field: a zero-delay timer returns it after the
  // pending focus change; the call is dropped if the field is gone and skipped if it is hidden.
  if (!editor_.IntervalLostFocus()) {
    // Back to the field once the focus has settled where the operator sent it.
    QTimer::singleShot(0, txt_timer, [field = txt_timer] {
      if (field->isVisible()) field->setFocus(Qt::OtherFocusReason);
    });
    return;
  }
  // The buttons are set again only when the interval is accepted.
  ShowButtons();
}

void SettingsFrame::Save() {
  // Saving may change save_enabled, so the buttons follow.
  editor_.Save();
  ShowButtons();
}

void SettingsFrame::Cmd_Reset_Click() {
  editor_.Reset();
  // A reset changes the shown values, so the whole form is filled again, not only the buttons.
  Display();
}

bool SettingsFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    // The focus leaving for a menu or another window is no leaving of the field: the
    // operator has not moved on within the form.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Any other reason, such as Tab or a mouse click, counts as leaving the field.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
        reason != Qt::MenuBarFocusReason) {
      if (watched == txt_timer) {
        txt_timer_LostFocus();
      } else if (watched == Chk_Data_Transfer) {
        editor_.CheckLostFocus();
        ShowButtons();
      }
    }
  }
  // The event is never consumed: the fields still get their FocusOut.
  return QFrame::eventFilter(watched, event);
}

}  // namespace qor::console
