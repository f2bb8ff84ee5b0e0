// What a console front (the main window, or the headless mode) gives the session: the boxes
// that clsMessHandler writes to, with the instance counter that the close guard reads and the
// alert box's closing.
#pragma once

#include <functional>
#include <string>

#include "console/rules/mess_handler.h"

namespace qor::console {

class ConsoleHost : public MessHandlerHost {
 public:
  // Where the workers' progress goes: the session keeps it.
  struct ProgressListener {
    std::function<void(const std::string& table, long long rows, double elapsed)> reported;
    std::function<void(const std::string& table)> ended;
    std::function<std::string()> list;
  };
  void SetProgressListener(ProgressListener listener) { listener_ = std::move(listener); }
  void ProgressReported(const std::string& table, long long rows, double elapsed) override {
    if (listener_.reported) listener_.reported(table, rows, elapsed);
  }
  void ProgressEnded(const std::string& table) override {
    if (listener_.ended) listener_.ended(table);
  }
  std::string ProgressList() override { return listener_.list ? listener_.list() : ""; }

  // The instance counter `txtRefCount`: the clsMessHandler instances alive now.
  virtual int InstanceCount() const = 0;
  // Closes the alert box if it is open: its text is appended to "AlertBoxLog.txt" and the
  // next alert starts a new, empty box.
  virtual void CloseAlerts() = 0;

 private:
  ProgressListener listener_;
};

}  // namespace qor::console
