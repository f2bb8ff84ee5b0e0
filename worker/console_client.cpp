#include "worker/console_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/error.h"
#include "common/unique_fd.h"
#include "messaging/message_protocol.h"

namespace qor::worker {
namespace {

constexpr const char* kSource = "QORServer.clsMessHandler";

using Clock = std::chrono::steady_clock;

class SocketMessHandler : public MessageHandler {
 public:
  SocketMessHandler(UniqueFd fd, std::chrono::milliseconds reply_deadline)
      : fd_(std::move(fd)), reply_deadline_(reply_deadline) {}

  void writeToMessageBox(const DateTime& iTime, const std::string& iMessage) override {
    Call("writeToMessageBox", {Variant(iTime), Variant(iMessage)});
  }
  void WriteToAlertBox(const DateTime& iTime, const std::string& iMessage) override {
    Call("WriteToAlertBox", {Variant(iTime), Variant(iMessage)});
  }
  void WriteAlertCause(const std::string& iCause) override {
    Call("WriteAlertCause", {Variant(iCause)});
  }
  void WriteProgress(const std::string& iTable, long long iRows, double iElapsed) override {
    Call("WriteProgress", {Variant(iTable), Variant(iRows), Variant(iElapsed)});
  }

 private:
  // The console answers between its own events. One deadline holds for the whole call, from
  // the request on: a console that trickles its reply a byte at a time must not hold the
  // worker longer than one that says nothing.
  Variant Call(const std::string& member, std::vector<Variant> args) {
    const Clock::time_point deadline = Clock::now() + reply_deadline_;
    std::string frame = protocol::Frame(protocol::EncodeRequest({member, std::move(args)}));
    std::size_t sent = 0;
    while (sent < frame.size()) {
      WaitFor(POLLOUT, deadline, member);
      // MSG_NOSIGNAL: a console that went away must not kill the worker with SIGPIPE.
      ssize_t n =
          send(fd_.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) Fail("cannot send " + member + ": " + std::strerror(errno));
      sent += static_cast<std::size_t>(n);
    }
    while (true) {
      if (auto payload = reader_.Next()) {
        protocol::Reply reply = protocol::DecodeReply(*payload);
        if (!reply.ok) throw Error(reply.error_number, reply.error_source, reply.error_description);
        return reply.result;
      }
      WaitFor(POLLIN, deadline, member);
      char buffer[4096];
      ssize_t n = recv(fd_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) Fail("the console closed the connection during " + member);
      reader_.Feed(buffer, static_cast<std::size_t>(n));
    }
  }

  // Waits until the socket is ready for `events`; fails once the call's deadline has passed.
  void WaitFor(short events, Clock::time_point deadline, const std::string& member) {
    while (true) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        Fail("the console did not answer " + member + " within " +
             std::to_string(reply_deadline_.count()) + " ms");
      }
      pollfd p{fd_.get(), events, 0};
      int ready = poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) Fail(std::string("cannot wait for the console: ") + std::strerror(errno));
      if (ready > 0) return;
    }
  }

  [[noreturn]] void Fail(const std::string& what) {
    throw Error(kConsoleUnavailable, kSource, "The console is unavailable: " + what);
  }

  UniqueFd fd_;  // closing it destroys the console's instance
  std::chrono::milliseconds reply_deadline_;
  protocol::FrameReader reader_;
};

}  // namespace

std::unique_ptr<MessageHandler> CreateMessHandler() { return ConnectMessHandler(kReplyDeadline); }

std::chrono::milliseconds ProgressPeriod() {
  if (const char* text = std::getenv(kProgressPeriodVariable); text != nullptr && *text) {
    char* end = nullptr;
    const long ms = std::strtol(text, &end, 10);
    if (*end == '\0' && ms >= 10) return std::chrono::milliseconds(ms);
  }
  return std::chrono::milliseconds(2000);
}

std::unique_ptr<MessageHandler> ConnectMessHandler(std::chrono::milliseconds reply_deadline) {
  std::string path = protocol::SocketPath(protocol::kMessHandlerClass).string();
  auto refuse = [&](const std::string& why) -> Error {
    return Error(kCannotCreateObject, kSource,
                 "ActiveX component can't create object: no console serves " +
                     std::string(protocol::kMessHandlerClass) + " at " + path + " (" + why + ")");
  };
  // Another user's folder or socket could take the reports (and the job's name and table) in
  // place of the console: connect only to our own.
  try {
    protocol::CheckRuntimeDirectory(protocol::kMessHandlerClass);
  } catch (const Error& e) {
    throw refuse(e.description());
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) throw refuse("the socket path is too long");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) throw refuse(std::strerror(errno));
  if (connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw refuse(std::strerror(errno));
  }
  return std::make_unique<SocketMessHandler>(std::move(fd), reply_deadline);
}

}  // namespace qor::worker
