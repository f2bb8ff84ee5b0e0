/*
 * Builds the login dialog: two group boxes of label and field rows placed in twips, OK and Cancel,
 * and the fields filled from the configuration file. OK hands the typed fields to Login::Run and
 * turns its outcome into the dialog's result code, while kStay leaves the window open for another
 * try. The steps handed in get a set_busy hook that points back at this window, so the login can
 * show the wait pointer and disable the window while it works. Cancel, Escape and the close button
 * all end the dialog with kCancelled.
 */
#include "console/windows/frm_login.h"

#include <QApplication>

#include "common/qt_place.h"
#include "common/twips.h"
#include "console/rules/config_file.h"

namespace qor::console {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Within a frame the labels stand at the left and the fields at 1500 twips, rows 600 apart.
constexpr int kLabelLeft = 240;
constexpr int kFieldLeft = 1500;
constexpr int kFieldWidth = 2325;
constexpr int kFieldHeight = 345;
constexpr int kLabelWidth = 1215;
constexpr int kLabelHeight = 255;
constexpr int kFirstRow = 480;
constexpr int kRowStep = 600;

}  // namespace

frmLogin::frmLogin(Prompt& prompt, const std::filesystem::path& config_file, Login::Steps steps,
                   QWidget* parent)
    : QDialog(parent), login_(prompt, config_file, [this, &steps] {
        steps.set_busy = [this](bool busy) { SetBusy(busy); };
        return std::move(steps);
      }()) {
  setObjectName("frmLogin");
  setWindowTitle("Login For Tarvik Service Scheduler");
  // A fixed dialog border without minimise and maximise buttons, kept out of the task bar.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(Twips(5235), Twips(7095));
  // The places were laid out for a small 8-point face; a larger one would cut the captions.
  QFont small = font();
  small.setPointSize(8);
  setFont(small);
  // The controls have to exist before the connections and ShowFields below reach them.
  BuildControls();

  connect(cmdOK, &QPushButton::clicked, this, &frmLogin::cmdOK_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmLogin::cmdCancel_Click);

  LoginFields fields;
  // Read straight into a fresh LoginFields, so any field the file leaves unset is shown empty.
  ReadConfigFile(config_file, fields);
  ShowFields(fields);
}

void frmLogin::BuildControls() {
  // Row n starts at 480 + 600·n twips: row 2 is at 1680, and its label at 1725; with heights of
  // 255 and 345, both centre at 1852.5, so each label sits level with its field.
  auto row = [](int n) { return kFirstRow + n * kRowStep; };
  auto label = [&](QGroupBox* frame, const char* caption, const char* name, int n) {
    return Place(new QLabel(caption, frame), name, kLabelLeft, row(n) + 45, kLabelWidth,
                 kLabelHeight);
  };
  auto field = [&](QGroupBox* frame, const char* name, int n) {
    return Place(new QLineEdit(frame), name, kFieldLeft, row(n), kFieldWidth, kFieldHeight);
  };

  // The database frame (height 2895) holds rows 0 to 3, the last ending at 2625; the Meridel frame
  // (height 2175) holds rows 0 to 2, the last ending at 2025.
  FrameDatabase =
      Place(new QGroupBox("DataBase Connection", this), "FrameDatabase", 426, 360, 4367, 2895);
  lblDsn = label(FrameDatabase, "DSN", "lblDsn", 0);
  txtdsn = field(FrameDatabase, "txtdsn", 0);
  lblDatabase = label(FrameDatabase, "DataBase", "lblDatabase", 1);
  txtdatabase = field(FrameDatabase, "txtdatabase", 1);
  lblUserName = label(FrameDatabase, "&User Name:", "lblUserName", 2);
  txtUserName = field(FrameDatabase, "txtUserName", 2);
  lblPassword = label(FrameDatabase, "&Password:", "lblPassword", 3);
  txtPassword = field(FrameDatabase, "txtPassword", 3);
  txtPassword->setEchoMode(QLineEdit::Password);
  txtPassword->setStyleSheet("lineedit-password-character: 42");  // one "*" per character

  FrameMeridel = Place(new QGroupBox("Meridel", this), "FrameMeridel", 426, 3600, 4367, 2175);
  lblConnection = label(FrameMeridel, "Connection ", "lblConnection", 0);
  txtconnection = field(FrameMeridel, "txtconnection", 0);
  lblOrganization = label(FrameMeridel, "Organization", "lblOrganization", 1);
  txtorganization = field(FrameMeridel, "txtorganization", 1);
  lblLog = label(FrameMeridel, "Log Directory", "lblLog", 2);
  txtlog = field(FrameMeridel, "txtlog", 2);

  cmdOK = Place(new QPushButton("OK", this), "cmdOK", 1080, 6240, 1215, 375);
  cmdCancel = Place(new QPushButton("Cancel", this), "cmdCancel", 2940, 6240, 1215, 375);
  cmdOK->setDefault(true);  // Enter; Escape is the dialog's own reject, "Cancel"

  // With buddies, Alt+U and Alt+P move the focus to their fields; the other captions carry no
  // mnemonic.
  lblUserName->setBuddy(txtUserName);
  lblPassword->setBuddy(txtPassword);

  txtdsn->setToolTip("A Data Source Name which connects to the  respective Database Provider");
  txtUserName->setToolTip("User Name for the respective DSN");
  txtPassword->setToolTip("Password to the respective DSN");
  txtconnection->setToolTip("Component Name for Meridel");
  txtorganization->setToolTip("Component Domain for Meridel");
  txtlog->setToolTip("The Directory where the log information is stored.");

  QWidget* order[] = {txtdsn,          txtdatabase, txtUserName, txtPassword, txtconnection,
                      txtorganization, txtlog,      cmdOK,       cmdCancel};
  // Chains each control to the next, so Tab runs from the DSN through the log directory to OK and
  // then Cancel.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void frmLogin::ShowFields(const LoginFields& fields) {
  txtdsn->setText(Q(fields.dsn));
  txtdatabase->setText(Q(fields.database));
  txtUserName->setText(Q(fields.userName));
  txtPassword->setText(Q(fields.password));
  txtconnection->setText(Q(fields.connection));
  txtorganization->setText(Q(fields.organization));
  txtlog->setText(Q(fields.logDirectory));
}

LoginFields frmLogin::Fields() const {
  LoginFields f;
  f.dsn = txtdsn->text().toStdString();
  f.database = txtdatabase->text().toStdString();
  f.userName = txtUserName->text().toStdString();
  f.password = txtPassword->text().toStdString();
  f.connection = txtconnection->text().toStdString();
  f.organization = txtorganization->text().toStdString();
  f.logDirectory = txtlog->text().toStdString();
  return f;
}

// Override cursors stack, so each busy call must be matched by a not-busy one; disabling the
// dialog also disables its children, so OK cannot start a second login while one runs.
void frmLogin::SetBusy(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
  setEnabled(!busy);
}

void frmLogin::cmdOK_Click() {
  switch (login_.Run(Fields())) {
    case Login::Outcome::kLoggedIn:
      // done ends the dialog with the code given; kConflict (2) is distinct from Accepted and
      // Rejected, so the caller can tell a failed company check from a cancel.
      done(kLoggedIn);
      break;
    case Login::Outcome::kEndProgram:
      done(kConflict);
      break;
    case Login::Outcome::kStay:
      break;
  }
}

// Ends the dialog at once, without saving or checking the fields.
void frmLogin::cmdCancel_Click() { done(kCancelled); }

// QDialog routes Escape and the title bar's close button through reject, so both end the dialog
// with kCancelled like the Cancel button does.
void frmLogin::reject() { cmdCancel_Click(); }

}  // namespace qor::console
