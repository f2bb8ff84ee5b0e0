// The worker's side of the console connection: whom it trusts and how long it waits.
#include "worker/console_client.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "messaging/message_protocol.h"
#include "testing/fake_console.h"
#include "testing/test_env.h"
#include "worker/start_up.h"

namespace qor::worker {
namespace {

using namespace std::chrono_literals;
using qor::testing::Backend;
using qor::testing::FakeConsole;
using qor::testing::ScopedEnv;
using qor::testing::TempDir;
using qor::testing::TestDatabase;

// A console that reads each request and then answers it a byte at a time, `pause` apart, so
// that every byte comes well within any per-read time-out while the whole reply takes long.
class TricklingConsole {
 public:
  TricklingConsole(const std::filesystem::path& runtime_dir, std::chrono::milliseconds pause)
      : env_("QOR_RUNTIME_DIR", runtime_dir.string()), pause_(pause) {
    protocol::EnsureRuntimeDirectory();
    std::string path = protocol::SocketPath(protocol::kMessHandlerClass).string();
    listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listen_fd_, 4) != 0) {
      throw std::runtime_error("cannot listen on " + path);
    }
    thread_ = std::thread([this] { Serve(); });
  }
  ~TricklingConsole() {
    stop_ = true;
    shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
    close(listen_fd_);
  }
  int requests() const { return requests_; }

 private:
  void Serve() {
    while (!stop_) {
      int fd = accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) return;
      protocol::FrameReader reader;
      char buffer[4096];
      bool open = true;
      while (open && !stop_) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        reader.Feed(buffer, static_cast<std::size_t>(n));
        while (auto request = reader.Next()) {
          ++requests_;
          std::string reply = protocol::Frame(protocol::EncodeReply(protocol::Reply::Success()));
          for (char c : reply) {
            if (stop_ || send(fd, &c, 1, MSG_NOSIGNAL) != 1) {
              open = false;
              break;
            }
            std::this_thread::sleep_for(pause_);
          }
        }
      }
      close(fd);
    }
  }

  ScopedEnv env_;
  std::chrono::milliseconds pause_;
  int listen_fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

TEST(ConsoleClientTest, AReplyTricklingInPastTheDeadlineFailsTheCall) {
  TempDir runtime;
  // About sixty bytes, 100 ms apart: six seconds for the reply, with a deadline of one.
  TricklingConsole console(runtime.path(), 100ms);
  auto handler = ConnectMessHandler(1000ms);
  try {
    handler->writeToMessageBox(DateTime::Now(), "hello");
    FAIL() << "a reply that arrives only after the deadline was taken";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kConsoleUnavailable);
    EXPECT_NE(e.description().find("did not answer writeToMessageBox"), std::string::npos)
        << e.description();
  }
}

TEST(ConsoleClientTest, ACopyGoesOnWithoutASlowConsole) {
  TempDir runtime;
  TempDir logs;
  TestDatabase db(Backend::kSqlite);
  TricklingConsole console(runtime.path(), 100ms);
  DispatchTable nothing;
  nothing.Add("tsmdm030", [](CopyContext&, const std::string&, const std::string&, SyncMethod) {});
  std::string line =
      db.connection_string() + ", ,tsmdm030," + logs.path().string() + ",cn=erp1, o=acme";
  int status = RunStartUp(
      line, [] { return ConnectMessHandler(500ms); }, nothing);
  EXPECT_EQ(status, kExitCompleted);
  // The console was dropped after its first call: the job's later events did not wait for it.
  EXPECT_EQ(console.requests(), 1);
  EXPECT_EQ(db.Connect()->Query("SELECT in_use FROM tstables")[0][0], Variant(0));
}

// The worker reports only to a socket in a folder of its own user that no one else may write.
TEST(ConsoleClientTest, ForeignOrOpenRuntimeDirectoriesAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  const uid_t other = 65534;  // nobody
  struct Case {
    const char* what;
    void (*spoil)(const std::filesystem::path& dir, const std::filesystem::path& socket);
    const char* reason;
  } cases[] = {
      {"folder of another user",
       [](const auto& dir, const auto&) { ASSERT_EQ(chown(dir.c_str(), other, -1), 0); },
       "belongs to user 65534"},
      {"socket of another user",
       [](const auto&, const auto& socket) { ASSERT_EQ(lchown(socket.c_str(), other, -1), 0); },
       "socket QORServer.clsMessHandler of user 65534"},
      {"folder that all may write",
       [](const auto& dir, const auto&) { ASSERT_EQ(chmod(dir.c_str(), 01777), 0); },
       "may be written by other users"},
      {"folder that the group may write",
       [](const auto& dir, const auto&) { ASSERT_EQ(chmod(dir.c_str(), 0770), 0); },
       "may be written by other users"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir runtime;
    FakeConsole console(runtime.path());
    k.spoil(runtime.path(), protocol::SocketPath(protocol::kMessHandlerClass));
    try {
      CreateMessHandler();
      ADD_FAILURE() << "connected";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), kCannotCreateObject);
      EXPECT_NE(e.description().find(k.reason), std::string::npos) << e.description();
    }
    EXPECT_EQ(console.created(), 0);
  }
}

}  // namespace
}  // namespace qor::worker
