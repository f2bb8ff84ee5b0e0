// Serves "QORServer.clsMessHandler" on its socket in the runtime directory: each connection
// is one instance of the class, created when the connection opens and destroyed when it
// closes, however it closes (a worker that ends, releases its instance or is killed). Requests
// are answered on the event loop's thread, one at a time.
//
// Any program of the user may connect, and not every one is a worker: the connections are
// served in turns of at most kRequestsPerTurn requests each, so that one that floods the
// socket cannot keep the others waiting, and what a connection may hold is bounded (its
// unanswered requests, its unread replies), so that one that never reads cannot fill the
// console's memory.
#pragma once

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "console/rules/mess_handler.h"
#include "messaging/message_server.h"

namespace qor::console {

// Requests of one connection answered before the next connection's turn.
inline constexpr std::size_t kRequestsPerTurn = 16;
// Replies that a connection may leave unread: past this, the next request it sends ends the
// connection. A worker reads each reply before its next request, so it never comes close; a
// client that sends and never reads is cut off there.
inline constexpr qint64 kUnreadRepliesLimit = 4 * 1024 * 1024;
// Bytes of a connection's requests taken from its socket and not yet answered: room for one
// request of the largest size. The rest waits in the system's socket buffer, and the sender
// waits with it.
inline constexpr std::size_t kUnansweredLimit = protocol::kMaxFrame + 4 + 64 * 1024;

class MessHandlerServer : public QObject {
 public:
  // REQUIRES: `host` outlives the server.
  explicit MessHandlerServer(MessHandlerHost& host, QObject* parent = nullptr);
  // Closes every connection, releasing its instance, and stops listening.
  ~MessHandlerServer() override;
  MessHandlerServer(const MessHandlerServer&) = delete;
  MessHandlerServer& operator=(const MessHandlerServer&) = delete;

  // Starts serving. The socket is its owner's only (the runtime directory is made mode 0700 and
  // the socket itself owner-only). A socket file left by a console that died is replaced.
  // REQUIRES: this process holds the ConsoleLock, so that no live console's socket is taken.
  // Throws Error when the socket cannot be served.
  void Listen();

  // Runs with a sentence for the operator whenever the server ends a connection on its own (a
  // client that leaves its replies unread). Set before Listen().
  void OnCutOff(std::function<void(const std::string& why)> cut_off) {
    cut_off_ = std::move(cut_off);
  }

  QString socketPath() const { return server_.fullServerName(); }
  // Connections open now (instances that workers hold).
  int connections() const { return static_cast<int>(connections_.size()); }

 private:
  void Accept();
  // The connection has bytes or requests waiting: it gets a turn.
  void Schedule(QLocalSocket* socket);
  // One connection's turn, the next in line.
  void ServeNext();
  // Returns whether the connection has more to do after this turn.
  bool Serve(QLocalSocket* socket, protocol::ServerConnection& connection);
  void Drop(QLocalSocket* socket);

  MessHandlerHost& host_;
  QLocalServer server_;
  std::map<QLocalSocket*, std::unique_ptr<protocol::ServerConnection>> connections_;
  // Connections waiting for a turn, in order; each at most once.
  std::deque<QLocalSocket*> waiting_;
  QTimer turns_;
  std::function<void(const std::string&)> cut_off_;
};

}  // namespace qor::console
