#include "console/session/headless_boxes.h"

#include "common/text.h"

namespace qor::console {
namespace {

// The longest cause a line of the headless console's output carries.
constexpr std::size_t kCauseLimit = 4000;

}  // namespace

HeadlessBoxes::HeadlessBoxes(std::string& log_directory, std::ostream& messages,
                             std::ostream& alerts)
    : log_directory_(log_directory), message_view_(messages), alert_view_(alerts) {
  message_box_.SetView(&message_view_);
  alert_box_.SetView(&alert_view_);
}

HeadlessBoxes::~HeadlessBoxes() { CloseAlerts(); }

void HeadlessBoxes::StreamView::Write(const std::string& text) {
  if (text.empty()) return;
  std::string lines;
  lines.reserve(text.size());
  for (char c : text) {
    if (c != '\r') lines += c;
  }
  if (lines.back() != '\n') lines += '\n';
  out_ << lines << std::flush;
}

void HeadlessBoxes::StreamView::NoteAdded(const TextBox::Note& note) {
  // One line, whatever the cause holds: it belongs to the entry above it.
  Write("    cause: " + EscapeControls(note.text, kCauseLimit, false));
}

TextBox& HeadlessBoxes::AlertBox() {
  alerts_open_ = true;
  return alert_box_;
}

void HeadlessBoxes::AddToInstanceCount(int delta) {
  instances_ += delta;
  // A copy: the callback may replace itself.
  if (auto changed = changed_) changed(instances_);
}

void HeadlessBoxes::CloseAlerts() {
  if (!alerts_open_) return;
  {
    clsMessHandler closing_instance(*this);
    closing_instance.writeAlertBoxtoLog();
  }
  alerts_open_ = false;
  // Quietly: the text was shown when it came.
  alert_box_.SetView(nullptr);
  alert_box_.SetText("");
  alert_box_.SetView(&alert_view_);
}

}  // namespace qor::console
