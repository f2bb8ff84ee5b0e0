// frmAbout: the about box of "&Help", shown beside the main window without blocking it.
#pragma once

#include <QDialog>

namespace qor::console {

inline constexpr const char* kAboutCaption = "Tarvik Service Scheduler";

class frmAbout : public QDialog {
 public:
  explicit frmAbout(QWidget* parent = nullptr);
};

}  // namespace qor::console
