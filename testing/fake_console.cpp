/*
 * Runs a fake console server on a Unix socket: the constructor points the runtime directory at the
 * test's directory, binds the message-handler socket and starts a thread running Serve, which
 * polls a wake pipe, the listening socket and every client. Each accepted connection gets a
 * RecordingInstance with its own id; client bytes are passed to a protocol::ServerConnection built
 * around that instance, and the reply bytes it returns are sent back. Instances, the serving
 * thread and the accessors share calls_, the failure lists and the counters under mutex_. The
 * destructor writes to the wake pipe, joins the thread and removes the socket file.
 */
#include "testing/fake_console.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include "common/text.h"
#include "messaging/message_protocol.h"
#include "messaging/message_server.h"

namespace qor::testing {

FakeConsole::FakeConsole(const std::filesystem::path& runtime_dir) {
  // setenv overwrites any earlier value, and it must come first: EnsureRuntimeDirectory,
  // SocketPath and child processes all read this directory.
  setenv("QOR_RUNTIME_DIR", runtime_dir.c_str(), 1);
  protocol::EnsureRuntimeDirectory();
  socket_path_ = protocol::SocketPath(protocol::kMessHandlerClass);
  // Removes a socket file left from an earlier run, which would otherwise make bind fail.
  std::filesystem::remove(socket_path_);
  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying at most size-1 bytes keeps the zeroed last byte as the terminator.
  std::strncpy(address.sun_path, socket_path_.c_str(), sizeof address.sun_path - 1);
  if (listen_fd_ < 0 ||
      bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listen_fd_, 16) != 0 || pipe(wake_) != 0) {
    throw std::runtime_error("FakeConsole cannot listen on " + socket_path_.string());
  }
  // The thread starts only after the socket and the wake pipe exist.
  thread_ = std::thread([this] { Serve(); });
}

FakeConsole::~FakeConsole() {
  char stop = 'x';
  (void)!write(wake_[1], &stop, 1);
  thread_.join();
  close(listen_fd_);
  close(wake_[0]);
  close(wake_[1]);
  std::filesystem::remove(socket_path_);
}

// One instance per connection: it records every call and answers it, or refuses the members
// that a test asked to fail.
class FakeConsole::RecordingInstance : public protocol::Instance {
 public:
  RecordingInstance(FakeConsole& console, int id) : console_(console), id_(id) {}
  // The call is recorded before any check, so refused and unknown calls still show in calls().
  // Failing members are checked before known ones, both in any case; with no known list every
  // member answers an empty Variant.
  Variant Call(const std::string& member, std::span<const Variant> args) override {
    std::lock_guard lock(console_.mutex_);
    console_.calls_.push_back({id_, member, std::vector<Variant>(args.begin(), args.end())});
    for (const std::string& m : console_.failing_) {
      if (EqualsIgnoreCase(m, member)) {
        throw Error(kInvalidProcedureCall, "FakeConsole", "refused " + m);
      }
    }
    if (!console_.known_.empty() &&
        std::none_of(console_.known_.begin(), console_.known_.end(),
                     [&](const std::string& m) { return EqualsIgnoreCase(m, member); })) {
      throw Error(kUnknownMember, "FakeConsole",
                  "Object doesn't support this property or method: " + member);
    }
    return Variant();
  }

 private:
  FakeConsole& console_;
  int id_;
};

void FakeConsole::Serve() {
  std::map<int, protocol::ServerConnection> clients;
  int next_id = 1;
  auto drop = [&](int fd) {
    close(fd);
    clients.erase(fd);
    std::lock_guard lock(mutex_);
    --live_;
  };
  while (true) {
    // Rebuilt each pass: index 0 is the wake pipe, 1 the listener, 2 onwards the clients.
    std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    for (auto& [fd, c] : clients) fds.push_back({fd, POLLIN, 0});
    // The 100 ms timeout lets a Vanish be noticed without traffic; a failed poll just tries again.
    if (poll(fds.data(), fds.size(), 100) < 0) continue;
    if (fds[0].revents) break;
    {
      std::lock_guard lock(mutex_);
      // vanish_ is never reset: every later pass closes all clients and skips accepting and
      // reading, so no further call gets a reply.
      if (vanish_) {
        for (auto& [fd, c] : clients) close(fd);
        live_ -= static_cast<int>(clients.size());
        clients.clear();
        continue;
      }
    }
    if (fds[1].revents & POLLIN) {
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        clients.emplace(fd, std::make_unique<RecordingInstance>(*this, next_id++));
        std::lock_guard lock(mutex_);
        ++created_;
        ++live_;
      }
    }
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      int fd = fds[i].fd;
      char buffer[4096];
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      // Zero bytes (peer closed) or a receive error ends that connection and lowers the live
      // count.
      if (n <= 0) {
        drop(fd);
        continue;
      }
      protocol::ServerConnection& client = clients.at(fd);
      std::string replies = client.Receive(buffer, static_cast<std::size_t>(n));
      (void)!send(fd, replies.data(), replies.size(), MSG_NOSIGNAL);
      if (client.must_close()) drop(fd);
    }
  }
  // Connections still open at shutdown are closed without lowering the live count.
  for (auto& [fd, c] : clients) close(fd);
}

std::vector<FakeConsole::Call> FakeConsole::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// Unlike the instance's checks, the member must match exactly in case, and only calls with exactly
// two arguments count.
std::vector<std::string> FakeConsole::Texts(const std::string& member) const {
  std::vector<std::string> texts;
  for (const Call& c : calls()) {
    if (c.member == member && c.args.size() == 2) texts.push_back(c.args[1].ToText());
  }
  return texts;
}

int FakeConsole::created() const {
  std::lock_guard lock(mutex_);
  return created_;
}

int FakeConsole::live() const {
  std::lock_guard lock(mutex_);
  return live_;
}

void FakeConsole::KnowOnly(std::vector<std::string> members) {
  std::lock_guard lock(mutex_);
  known_ = std::move(members);
}

void FakeConsole::FailMember(const std::string& member) {
  std::lock_guard lock(mutex_);
  failing_.push_back(member);
}

void FakeConsole::Vanish() {
  std::lock_guard lock(mutex_);
  vanish_ = true;
}

}  // namespace qor::testing
