#include "messaging/message_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/error.h"
#include "common/error_numbers.h"

namespace qor::protocol {
namespace {

constexpr const char* kSource = "QORServer.clsMessHandler";

}  // namespace

MessageClient::MessageClient(UniqueFd fd, std::chrono::milliseconds reply_deadline)
    : fd_(std::move(fd)), reply_deadline_(reply_deadline) {}

std::unique_ptr<MessageClient> MessageClient::Connect(std::chrono::milliseconds reply_deadline) {
  std::string path = SocketPath(kMessHandlerClass).string();
  auto refuse = [&](const std::string& why) -> Error {
    return Error(kCannotCreateObject, kSource,
                 "ActiveX component can't create object: no console serves " +
                     std::string(kMessHandlerClass) + " at " + path + " (" + why + ")");
  };
  // Another user's folder or socket could take the calls (and what they carry) in place of the
  // console: connect only to our own.
  try {
    CheckRuntimeDirectory(kMessHandlerClass);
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
  return std::unique_ptr<MessageClient>(new MessageClient(std::move(fd), reply_deadline));
}

// The console answers between its own events. One deadline holds for the whole call, from the
// request on: a console that trickles its reply a byte at a time must not hold the caller
// longer than one that says nothing.
Variant MessageClient::Call(const std::string& member, std::vector<Variant> args) {
  const Clock::time_point deadline = Clock::now() + reply_deadline_;
  std::string frame = Frame(EncodeRequest({member, std::move(args)}));
  std::size_t sent = 0;
  while (sent < frame.size()) {
    WaitFor(POLLOUT, deadline, member);
    // MSG_NOSIGNAL: a console that went away must not kill the caller with SIGPIPE.
    ssize_t n =
        send(fd_.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) Fail("cannot send " + member + ": " + std::strerror(errno));
    sent += static_cast<std::size_t>(n);
  }
  while (true) {
    if (auto payload = reader_.Next()) {
      Reply reply = DecodeReply(*payload);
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

void MessageClient::WaitFor(short events, Clock::time_point deadline, const std::string& member) {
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

void MessageClient::Fail(const std::string& what) {
  throw Error(kConsoleUnavailable, kSource, "The console is unavailable: " + what);
}

}  // namespace qor::protocol
