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

  // Where the alert entries go beyond the box (alert_relay.h): set by the console's signals.
  struct AlertListener {
    std::function<void(const void* writer, const std::string& message)> written;
    std::function<void(const void* writer, const std::string& cause)> cause;
    std::function<void(const void* writer)> gone;
  };
  void SetAlertListener(AlertListener listener) { alerts_ = std::move(listener); }
  void AlertWritten(const void* writer, const std::string& message) override {
    if (alerts_.written) alerts_.written(writer, message);
  }
  void AlertCauseWritten(const void* writer, const std::string& cause) override {
    if (alerts_.cause) alerts_.cause(writer, cause);
  }
  void AlertWriterGone(const void* writer) override {
    if (alerts_.gone) alerts_.gone(writer);
  }

  // The instance counter `txtRefCount`: the clsMessHandler instances alive now.
  virtual int InstanceCount() const = 0;
  // Closes the alert box if it is open: its text is appended to "AlertBoxLog.txt" and the
  // next alert starts a new, empty box.
  virtual void CloseAlerts() = 0;

 private:
  ProgressListener listener_;
  AlertListener alerts_;
};

}  // namespace qor::console
