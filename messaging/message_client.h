// The calling side of the message protocol: a connection to the console's socket, which is one
// instance of "QORServer.clsMessHandler" for as long as it lasts, and its calls.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/unique_fd.h"
#include "common/variant.h"
#include "messaging/message_protocol.h"

namespace qor::protocol {

class MessageClient {
 public:
  // Connects to the running console: creates an instance. Raises Error(kCannotCreateObject)
  // when no console is listening, or when the runtime directory or the socket is not this
  // user's own (CheckRuntimeDirectory).
  static std::unique_ptr<MessageClient> Connect(std::chrono::milliseconds reply_deadline);

  // Calls `member` and returns its result. Raises Error with the console's own error when it
  // refuses the call, and Error(kConsoleUnavailable) when the whole reply has not arrived
  // reply_deadline after the request (however it trickles in) or the connection fails: the
  // connection can no longer be followed then.
  Variant Call(const std::string& member, std::vector<Variant> args);

 private:
  MessageClient(UniqueFd fd, std::chrono::milliseconds reply_deadline);
  using Clock = std::chrono::steady_clock;
  // Waits until the socket is ready for `events`; fails once the call's deadline has passed.
  void WaitFor(short events, Clock::time_point deadline, const std::string& member);
  [[noreturn]] void Fail(const std::string& what);

  UniqueFd fd_;  // closing it destroys the console's instance
  std::chrono::milliseconds reply_deadline_;
  FrameReader reader_;
};

}  // namespace qor::protocol
