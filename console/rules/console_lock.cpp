#include "console/rules/console_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "common/error.h"
#include "common/error_numbers.h"
#include "messaging/message_protocol.h"

namespace qor::console {
namespace {

constexpr const char* kSource = "QORServer";

[[noreturn]] void AlreadyRunning(const std::filesystem::path& socket) {
  throw Error(kCannotCreateObject, kSource,
              "Another QORServer console is already running for this user: it serves " +
                  std::string(protocol::kMessHandlerClass) + " at " + socket.string() +
                  ". Close that console before starting this one.");
}

// Whether a process accepts connections on the socket. A console of this user that does
// takes the connection for a new instance and drops it again at once.
bool SomeoneAnswers(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket.native().size() >= sizeof address.sun_path) return false;
  std::strcpy(address.sun_path, socket.c_str());
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  return fd.valid() &&
         ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

std::filesystem::path ConsoleLock::LockPath() {
  std::filesystem::path socket = protocol::SocketPath(protocol::kMessHandlerClass);
  return socket.string() + ".lock";
}

ConsoleLock::ConsoleLock() {
  protocol::EnsureRuntimeDirectory();
  std::filesystem::path socket = protocol::SocketPath(protocol::kMessHandlerClass);
  // Close-on-exec: a worker that the console starts must not keep the lock after it ends.
  fd_ = UniqueFd(::open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd_.valid()) {
    throw Error(
        kPathFileAccessError, kSource,
        "Cannot open the console's lock file " + LockPath().string() + ": " + std::strerror(errno));
  }
  if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) AlreadyRunning(socket);
    throw Error(
        kPathFileAccessError, kSource,
        "Cannot lock the console's lock file " + LockPath().string() + ": " + std::strerror(errno));
  }
  // A process that serves the socket without the lock (an older console, a stand-in) is
  // running all the same.
  if (SomeoneAnswers(socket)) AlreadyRunning(socket);
}

}  // namespace qor::console
