// The console's whole server connection: any bytes in, cut anywhere, dispatched to the real
// clsMessHandler members, replies out. Every reply must be a frame that decodes as a reply (so
// valid UTF-8 JSON, whatever bytes came in), and nothing may escape as an exception.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "common/error.h"
#include "console/rules/mess_handler.h"
#include "messaging/message_protocol.h"
#include "messaging/message_server.h"

namespace {

// The console's boxes without a window, their history files in a folder of this run's own.
class Host : public qor::console::MessHandlerHost {
 public:
  Host() {
    char folder[] = "/tmp/qor-fuzz-XXXXXX";
    if (mkdtemp(folder) != nullptr) log_directory_ = folder;
  }
  qor::console::TextBox& MessageBox() override { return message_box_; }
  qor::console::TextBox& AlertBox() override { return alert_box_; }
  qor::console::TextBox* OpenAlertBox() override { return &alert_box_; }
  void ShowAlerts() override {}
  std::string& LogDirectory() override { return log_directory_; }
  void AddToInstanceCount(int delta) override { instances_ += delta; }

 private:
  qor::console::TextBox message_box_;
  qor::console::TextBox alert_box_;
  std::string log_directory_;
  int instances_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Host host;
  if (size == 0) return 0;
  // The first byte says where the reads are cut and how many requests a turn answers.
  const std::size_t step = 1 + data[0] % 32;
  const std::size_t per_turn = 1 + (data[0] >> 5);
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const std::size_t length = size - 1;
  qor::protocol::ServerConnection connection(std::make_unique<qor::console::clsMessHandler>(host));
  std::string out;
  for (std::size_t at = 0; at < length; at += step) {
    connection.Feed(bytes + at, length - at < step ? length - at : step);
    out += connection.Answer(per_turn);
  }
  while (connection.HasRequest()) out += connection.Answer(per_turn);
  qor::protocol::FrameReader replies;
  replies.Feed(out.data(), out.size());
  try {
    while (auto payload = replies.Next()) qor::protocol::DecodeReply(*payload);
  } catch (const qor::Error&) {
    __builtin_trap();  // a reply that is no reply
  }
  if (replies.buffered() != 0) __builtin_trap();  // half a reply
  // Keep the boxes from growing across inputs.
  host.MessageBox().SetText("");
  host.AlertBox().SetText("");
  return 0;
}
