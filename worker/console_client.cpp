/*
 * Forwards each MessageHandler event to the running console as a call of the same member name,
 * with the event's arguments wrapped as Variants in their declared order. ConnectMessHandler
 * connects a protocol::MessageClient with the given reply deadline and hands it to the handler,
 * which owns it. CreateMessHandler does the same with kReplyDeadline.
 */
#include "worker/console_client.h"

#include <chrono>
#include <cstdlib>

#include "common/text.h"
#include "messaging/message_client.h"

namespace qor::worker {
namespace {

// The console's instance as the worker calls it.
class SocketMessHandler : public MessageHandler {
 public:
  explicit SocketMessHandler(std::unique_ptr<protocol::MessageClient> client)
      : client_(std::move(client)) {}

  void writeToMessageBox(const DateTime& iTime, const std::string& iMessage) override {
    client_->Call("writeToMessageBox", {Variant(iTime), Variant(iMessage)});
  }
  void WriteToAlertBox(const DateTime& iTime, const std::string& iMessage) override {
    client_->Call("WriteToAlertBox", {Variant(iTime), Variant(iMessage)});
  }
  void WriteAlertCause(const std::string& iCause) override {
    client_->Call("WriteAlertCause", {Variant(iCause)});
  }
  void WriteProgress(const std::string& iTable, long long iRows, double iElapsed) override {
    client_->Call("WriteProgress", {Variant(iTable), Variant(iRows), Variant(iElapsed)});
  }

 private:
  // Destroyed with the handler, which ends the console instance, as ConnectMessHandler describes.
  std::unique_ptr<protocol::MessageClient> client_;
};

}  // namespace

std::unique_ptr<MessageHandler> CreateMessHandler() { return ConnectMessHandler(kReplyDeadline); }

std::chrono::milliseconds ProgressPeriod() {
  // An unset or unaccepted variable falls back to 2000 ms.
  return std::chrono::milliseconds(
      WholeNumberFromEnvironment(kProgressPeriodVariable, 10, 86400000).value_or(2000));
}

std::unique_ptr<MessageHandler> ConnectMessHandler(std::chrono::milliseconds reply_deadline) {
  return std::make_unique<SocketMessHandler>(protocol::MessageClient::Connect(reply_deadline));
}

}  // namespace qor::worker
