/*
 * Connects a worker to the running console over a Unix stream socket and turns each message call
 * into one request and one reply. CreateMessHandler connects to the console's socket path and
 * hands the descriptor to a private handler. Each of the handler's two methods encodes the member
 * name and its arguments as one framed request, sends all of it, then reads until the frame reader
 * yields a whole reply. An error the console reports is rethrown as it came. A failed send, a
 * timeout or a closed connection throws a console-unavailable Error instead.
 */
#include "worker/mess_handler.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/error.h"
#include "common/unique_fd.h"
#include "messaging/message_protocol.h"

namespace qor::worker {
namespace {

constexpr const char* kSource = "QORServer.clsMessHandler";
// The console answers between its own events; a reply that takes longer than this means it
// hangs, and the job goes on without it.
constexpr int kReplyTimeoutMs = 30000;

class SocketMessHandler : public MessageHandler {
 public:
  explicit SocketMessHandler(UniqueFd fd) : fd_(std::move(fd)) {}

  void writeToMessageBox(const DateTime& iTime, const std::string& iMessage) override {
    Call("writeToMessageBox", {Variant(iTime), Variant(iMessage)});
  }
  void WriteToAlertBox(const DateTime& iTime, const std::string& iMessage) override {
    Call("WriteToAlertBox", {Variant(iTime), Variant(iMessage)});
  }

 private:
  // The frame is sent in a loop because send may write only part of it. The reader is asked for a
  // payload before each wait, so a reply that is already buffered is returned without polling. A
  // reply larger than 4096 bytes takes several receives, for example three for 10000 bytes.
  Variant Call(const std::string& member, std::vector<Variant> args) {
    std::string frame = protocol::Frame(protocol::EncodeRequest({member, std::move(args)}));
    std::size_t sent = 0;
    while (sent < frame.size()) {
      // MSG_NOSIGNAL: a console that went away must not kill the worker with SIGPIPE.
      ssize_t n = send(fd_.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      // A zero or negative count throws through Fail, so sent only ever grows by a positive count.
      if (n <= 0) Fail("cannot send " + member + ": " + std::strerror(errno));
      sent += static_cast<std::size_t>(n);
    }
    while (true) {
      if (auto payload = reader_.Next()) {
        protocol::Reply reply = protocol::DecodeReply(*payload);
        // The console's own error number, source and description reach the caller unchanged.
        if (!reply.ok) throw Error(reply.error_number, reply.error_source, reply.error_description);
        return reply.result;
      }
      pollfd p{fd_.get(), POLLIN, 0};
      int ready = poll(&p, 1, kReplyTimeoutMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) Fail("the console did not answer " + member);
      char buffer[4096];
      ssize_t n = recv(fd_.get(), buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      // A read of zero bytes means the peer closed the socket.
      if (n <= 0) Fail("the console closed the connection during " + member);
      reader_.Feed(buffer, static_cast<std::size_t>(n));
    }
  }

  [[noreturn]] void Fail(const std::string& what) {
    throw Error(kConsoleUnavailable, kSource, "The console is unavailable: " + what);
  }

  UniqueFd fd_;  // closing it destroys the console's instance
  protocol::FrameReader reader_;
};

}  // namespace

std::unique_ptr<MessageHandler> CreateMessHandler() {
  std::string path = protocol::SocketPath(protocol::kMessHandlerClass).string();
  auto refuse = [&](const std::string& why) -> Error {
    return Error(kCannotCreateObject, kSource,
                 "ActiveX component can't create object: no console serves " +
                     std::string(protocol::kMessHandlerClass) + " at " + path + " (" + why + ")");
  };
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating zero, so a path exactly as long as the array is
  // refused.
  if (path.size() >= sizeof address.sun_path) throw refuse("the socket path is too long");
  // The extra byte copies the terminating zero.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) throw refuse(std::strerror(errno));
  if (connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw refuse(std::strerror(errno));
  }
  // The handler now owns the descriptor; destroying it closes the connection.
  return std::make_unique<SocketMessHandler>(std::move(fd));
}

}  // namespace qor::worker
