// The boxes of the headless mode: the message box and the alert box without a window. Each
// entry is also written to a stream as it arrives (the message box's to standard output, the
// alert box's to standard error, where a service manager's journal keeps them); the boxes go
// to their history files as in the window.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "console/session/console_host.h"

namespace qor::console {

class HeadlessBoxes : public ConsoleHost {
 public:
  // REQUIRES: `log_directory`, `messages` and `alerts` outlive the boxes.
  HeadlessBoxes(std::string& log_directory, std::ostream& messages, std::ostream& alerts);
  // Closes the alert box if it is open, which writes its history.
  ~HeadlessBoxes() override;
  HeadlessBoxes(const HeadlessBoxes&) = delete;
  HeadlessBoxes& operator=(const HeadlessBoxes&) = delete;

  TextBox& MessageBox() override { return message_box_; }
  // Opens the alert box (empty) when it is not open.
  TextBox& AlertBox() override;
  TextBox* OpenAlertBox() override { return alerts_open_ ? &alert_box_ : nullptr; }
  // Nothing to show: the entries went to the stream already.
  void ShowAlerts() override {}
  std::string& LogDirectory() override { return log_directory_; }
  void AddToInstanceCount(int delta) override;
  int InstanceCount() const override { return instances_; }
  void CloseAlerts() override;

  bool alerts_open() const { return alerts_open_; }
  // Runs after every change of the instance counter, with its new value.
  void OnInstanceCount(std::function<void(int count)> changed) { changed_ = std::move(changed); }

 private:
  // Writes every piece that a box receives to a stream, line by line and without the
  // carriage returns.
  class StreamView : public TextBox::View {
   public:
    explicit StreamView(std::ostream& out) : out_(out) {}
    void TextReset(const std::string& text) override { Write(text); }
    void TextAppended(const std::string& piece) override { Write(piece); }
    // The cause behind an entry follows it, on a line of its own.
    void NoteAdded(const TextBox::Note& note) override;

   private:
    void Write(const std::string& text);
    std::ostream& out_;
  };

  std::string& log_directory_;
  StreamView message_view_;
  StreamView alert_view_;
  TextBox message_box_;
  TextBox alert_box_;
  bool alerts_open_ = false;
  int instances_ = 0;
  std::function<void(int)> changed_;
};

}  // namespace qor::console
