// Serves "QORServer.clsMessHandler" on its socket in the runtime directory: each connection
// is one instance of the class, created when the connection opens and destroyed when it
// closes, however it closes (a worker that ends, releases its instance or is killed). Requests
// are answered on the event loop's thread, one at a time.
#pragma once

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <map>
#include <memory>

#include "console/mess_handler.h"
#include "messaging/message_server.h"

namespace qor::console {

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

  QString socketPath() const { return server_.fullServerName(); }
  // Connections open now (instances that workers hold).
  int connections() const { return static_cast<int>(connections_.size()); }

 private:
  void Accept();
  void Read(QLocalSocket* socket);
  void Drop(QLocalSocket* socket);

  MessHandlerHost& host_;
  QLocalServer server_;
  std::map<QLocalSocket*, std::unique_ptr<protocol::ServerConnection>> connections_;
};

}  // namespace qor::console
