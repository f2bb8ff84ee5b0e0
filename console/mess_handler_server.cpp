#include "console/mess_handler_server.h"

#include "common/error.h"
#include "common/error_numbers.h"
#include "messaging/message_protocol.h"

namespace qor::console {

MessHandlerServer::MessHandlerServer(MessHandlerHost& host, QObject* parent)
    : QObject(parent), host_(host) {
  connect(&server_, &QLocalServer::newConnection, this, &MessHandlerServer::Accept);
}

MessHandlerServer::~MessHandlerServer() {
  // The sockets' signals would reach a server that is half gone: cut them first.
  for (auto& [socket, connection] : connections_) {
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  }
  connections_.clear();
  server_.close();
}

void MessHandlerServer::Listen() {
  protocol::EnsureRuntimeDirectory();
  const QString path =
      QString::fromStdString(protocol::SocketPath(protocol::kMessHandlerClass).string());
  QLocalServer::removeServer(path);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(path)) {
    throw Error(kPathFileAccessError, "QORServer",
                "Cannot serve " + std::string(protocol::kMessHandlerClass) + " at " +
                    path.toStdString() + ": " + server_.errorString().toStdString());
  }
}

void MessHandlerServer::Accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connections_.emplace(socket, std::make_unique<protocol::ServerConnection>(
                                     std::make_unique<clsMessHandler>(host_)));
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { Drop(socket); });
    // A client that went away before it was accepted.
    if (socket->state() != QLocalSocket::ConnectedState) {
      Drop(socket);
    } else if (socket->bytesAvailable() > 0) {
      Read(socket);
    }
  }
}

void MessHandlerServer::Read(QLocalSocket* socket) {
  auto it = connections_.find(socket);
  if (it == connections_.end()) return;
  protocol::ServerConnection& connection = *it->second;
  const QByteArray bytes = socket->readAll();
  const std::string replies = connection.Receive(bytes.constData(), bytes.size());
  if (!replies.empty()) socket->write(replies.data(), static_cast<qint64>(replies.size()));
  // After a frame too large to read, the stream cannot be followed any more: the reply goes
  // out, then the connection ends.
  if (connection.must_close()) socket->disconnectFromServer();
}

void MessHandlerServer::Drop(QLocalSocket* socket) {
  auto it = connections_.find(socket);
  if (it == connections_.end()) return;
  socket->disconnect(this);
  // Releases the instance: the counter goes down.
  connections_.erase(it);
  socket->deleteLater();
}

}  // namespace qor::console
