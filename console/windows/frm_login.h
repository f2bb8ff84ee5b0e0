// frmLogin: the login window, the console's only window until a login passes. "OK" runs the
// login (login.h); "Cancel" and Escape end the program.
#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>

#include "console/rules/login.h"

namespace qor::console {

class frmLogin : public QDialog {
 public:
  // What the window's end means for the program.
  enum Result {
    kCancelled = QDialog::Rejected,  // "Cancel": the program ends at once
    kLoggedIn = QDialog::Accepted,   // the main window is open
    kConflict = 2,                   // the company check failed: the program ends
  };

  // Fills the fields from `config_file` at once; "OK" runs the login with `steps` (the window
  // itself shows the busy pointer and disables itself while it runs) and messages through
  // `prompt`. REQUIRES: `prompt` outlives the window.
  frmLogin(Prompt& prompt, const std::filesystem::path& config_file, Login::Steps steps,
           QWidget* parent = nullptr);

  // The fields as typed.
  LoginFields Fields() const;
  // The login behind "OK", with the settings it keeps.
  const Login& login() const { return login_; }

 protected:
  void reject() override;

 private:
  void BuildControls();
  void ShowFields(const LoginFields& fields);
  void cmdOK_Click();
  void cmdCancel_Click();
  void SetBusy(bool busy);

  Login login_;

  // Owned by the window through Qt's parent chain.
  QGroupBox* FrameDatabase = nullptr;
  QLabel* lblDsn = nullptr;
  QLineEdit* txtdsn = nullptr;
  QLabel* lblDatabase = nullptr;
  QLineEdit* txtdatabase = nullptr;
  QLabel* lblUserName = nullptr;
  QLineEdit* txtUserName = nullptr;
  QLabel* lblPassword = nullptr;
  QLineEdit* txtPassword = nullptr;
  QGroupBox* FrameMeridel = nullptr;
  QLabel* lblConnection = nullptr;
  QLineEdit* txtconnection = nullptr;
  QLabel* lblOrganization = nullptr;
  QLineEdit* txtorganization = nullptr;
  QLabel* lblLog = nullptr;
  QLineEdit* txtlog = nullptr;
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdCancel = nullptr;
};

}  // namespace qor::console
