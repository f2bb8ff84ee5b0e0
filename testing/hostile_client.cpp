// hostile_client: a client of the console's socket that behaves as no worker does, for the
// tests of what the console bounds and how it shares its time. One mode per run:
//   flood COUNT TEXT   sends COUNT requests writeToMessageBox(TEXT + " " + N) without reading,
//                      then reads every reply; prints how many came
//   drain SECONDS      for SECONDS, sends empty frames as fast as the console takes them and
//                      reads their replies; prints how many it sent
//   unread             sends an entry of about 1 MB, then asks for the message box again and
//                      again without ever reading; prints how many requests went out before
//                      the console closed the connection
//   random SEED COUNT  sends COUNT frames of random bytes and random lengths, and now and then
//                      bytes that are no frame, reading whatever comes back; connects again
//                      when the console ends a connection
// Exit status: 0 done as described; 1 the console did not behave as the mode expects (unread:
// the connection was never closed); 3 no connection.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>

#include "common/date_time.h"
#include "common/unique_fd.h"
#include "messaging/message_protocol.h"

namespace {

using qor::protocol::EncodeRequest;
using qor::protocol::Frame;

qor::UniqueFd Connect() {
  const std::string path = qor::protocol::SocketPath(qor::protocol::kMessHandlerClass).string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  qor::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid() ||
      connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::cerr << "hostile_client: cannot connect to " << path << ": " << std::strerror(errno)
              << "\n";
    std::exit(3);
  }
  return fd;
}

// Sends all of `bytes`; false when the console closed the connection.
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

// Reads what has arrived without waiting longer than `wait_ms`; counts whole replies. False
// when the connection is closed.
bool ReadSome(int fd, qor::protocol::FrameReader& reader, long& replies, int wait_ms) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, wait_ms) <= 0) return true;
  char buffer[65536];
  ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n == 0) return false;
  if (n < 0) return errno == EAGAIN || errno == EINTR;
  reader.Feed(buffer, static_cast<std::size_t>(n));
  try {
    while (reader.Next()) ++replies;
  } catch (const qor::Error&) {
    return false;
  }
  return true;
}

std::string Entry(const std::string& text) {
  return Frame(EncodeRequest(
      {"writeToMessageBox", {qor::Variant(qor::DateTime::Now()), qor::Variant(text)}}));
}

int Flood(long count, const std::string& text) {
  qor::UniqueFd fd = Connect();
  std::string all;
  for (long i = 0; i < count; ++i) all += Entry(text + " " + std::to_string(i));
  if (!SendAll(fd.get(), all)) return 1;
  qor::protocol::FrameReader reader;
  long replies = 0;
  while (replies < count && ReadSome(fd.get(), reader, replies, 60000)) {
  }
  std::cout << replies << std::endl;
  return replies == count ? 0 : 1;
}

int Drain(int seconds) {
  qor::UniqueFd fd = Connect();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  const std::string empty_frames = [] {
    std::string frames;
    for (int i = 0; i < 64; ++i) frames += Frame("");
    return frames;
  }();
  qor::protocol::FrameReader reader;
  long sent = 0, replies = 0;
  while (std::chrono::steady_clock::now() < end) {
    // Keep at most a few batches unanswered, so that the console is never idle and never cuts
    // this client off.
    if (sent - replies < 256) {
      if (!SendAll(fd.get(), empty_frames)) return 1;
      sent += 64;
    }
    if (!ReadSome(fd.get(), reader, replies, sent - replies < 256 ? 0 : 100)) return 1;
  }
  std::cout << sent << std::endl;
  return 0;
}

int Unread() {
  qor::UniqueFd fd = Connect();
  if (!SendAll(fd.get(), Entry(std::string(1000 * 1000, 'u')))) return 1;
  const std::string ask = Frame(EncodeRequest({"readMessageBox", {}}));
  // 2,000 replies of about 1 MB would be 2 GB: far past any bound the console may keep.
  for (long i = 0; i < 2000; ++i) {
    if (!SendAll(fd.get(), ask)) {
      std::cout << i << std::endl;
      return 0;
    }
  }
  // Everything went out: maybe only into buffers. Wait for the console to close.
  pollfd p{fd.get(), POLLRDHUP, 0};
  if (poll(&p, 1, 60000) > 0 && (p.revents & (POLLRDHUP | POLLHUP)) != 0) {
    std::cout << 2000 << std::endl;
    return 0;
  }
  std::cerr << "hostile_client: the console kept a connection that never reads\n";
  return 1;
}

int Random(unsigned seed, long count) {
  std::mt19937 random(seed);
  qor::UniqueFd fd = Connect();
  qor::protocol::FrameReader reader;
  long replies = 0, connections = 1;
  for (long i = 0; i < count; ++i) {
    std::string payload(random() % 300, '\0');
    for (char& c : payload) c = static_cast<char>(random() % 256);
    // Now and then no frame at all: any bytes, read as a header and what follows.
    const std::string bytes = random() % 50 == 0 ? payload : Frame(payload);
    if (!SendAll(fd.get(), bytes) || !ReadSome(fd.get(), reader, replies, 0)) {
      // The console ended the connection (a header it cannot follow): a new one goes on.
      fd = Connect();
      reader = qor::protocol::FrameReader();
      ++connections;
    }
  }
  std::cout << replies << " replies over " << connections << " connections" << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "flood" && argc == 4) return Flood(std::atol(argv[2]), argv[3]);
  if (mode == "drain" && argc == 3) return Drain(std::atoi(argv[2]));
  if (mode == "unread" && argc == 2) return Unread();
  if (mode == "random" && argc == 4) {
    return Random(static_cast<unsigned>(std::atol(argv[2])), std::atol(argv[3]));
  }
  std::cerr << "usage: hostile_client flood COUNT TEXT | drain SECONDS | unread | "
               "random SEED COUNT\n";
  return 2;
}
