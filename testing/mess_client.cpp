// mess_client: a raw client of the console's socket for tests, which sends what a worker never
// would. Each argument is one thing to send, in order:
//   TEXT           a frame whose payload is TEXT (a request's JSON, or anything else)
//   --announce=N   a frame header that announces N bytes, and nothing after it
//   --hex=HEX      a frame whose payload is the bytes HEX spells (any bytes, UTF-8 or not)
// After each it waits for one reply and prints its payload on a line of its own.
// Exit status: 0 every reply came; 3 no connection (the reason on standard error); 4 the
// console closed the connection before a reply came.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/unique_fd.h"
#include "messaging/message_protocol.h"

namespace {

bool SendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = qor::protocol::SocketPath(qor::protocol::kMessHandlerClass).string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  qor::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid() ||
      connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::cerr << "mess_client: cannot connect to " << path << ": " << std::strerror(errno) << "\n";
    return 3;
  }
  qor::protocol::FrameReader reader;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string bytes;
    if (arg.rfind("--announce=", 0) == 0) {
      std::uint32_t n = static_cast<std::uint32_t>(std::strtoul(arg.c_str() + 11, nullptr, 10));
      for (int shift : {24, 16, 8, 0}) bytes += static_cast<char>((n >> shift) & 0xff);
    } else if (arg.rfind("--hex=", 0) == 0) {
      std::string payload;
      for (std::size_t at = 6; at + 1 < arg.size(); at += 2) {
        payload += static_cast<char>(std::strtoul(arg.substr(at, 2).c_str(), nullptr, 16));
      }
      bytes = qor::protocol::Frame(payload);
    } else {
      bytes = qor::protocol::Frame(arg);
    }
    if (!SendAll(fd.get(), bytes)) {
      std::cerr << "mess_client: cannot send: " << std::strerror(errno) << "\n";
      return 4;
    }
    while (true) {
      std::optional<std::string> payload;
      try {
        payload = reader.Next();
      } catch (const qor::Error& e) {
        std::cerr << "mess_client: " << e.description() << "\n";
        return 4;
      }
      if (payload) {
        std::cout << *payload << std::endl;
        break;
      }
      char buffer[4096];
      ssize_t n = recv(fd.get(), buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        std::cerr << "mess_client: the console closed the connection\n";
        return 4;
      }
      reader.Feed(buffer, static_cast<std::size_t>(n));
    }
  }
  return 0;
}
