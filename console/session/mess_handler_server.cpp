#include "console/session/mess_handler_server.h"

#include <algorithm>

#include "common/error.h"
#include "common/error_numbers.h"
#include "messaging/message_protocol.h"

namespace qor::console {
namespace {

// What Qt itself reads ahead from a socket; the rest stays in the system's buffer.
constexpr qint64 kSocketReadAhead = 256 * 1024;

}  // namespace

MessHandlerServer::MessHandlerServer(MessHandlerHost& host, QObject* parent)
    : QObject(parent), host_(host) {
  connect(&server_, &QLocalServer::newConnection, this, &MessHandlerServer::Accept);
  // A zero interval: one turn per pass of the event loop, so that new bytes of every socket
  // are seen between two turns.
  turns_.setInterval(0);
  connect(&turns_, &QTimer::timeout, this, &MessHandlerServer::ServeNext);
}

MessHandlerServer::~MessHandlerServer() {
  turns_.stop();
  waiting_.clear();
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
    socket->setReadBufferSize(kSocketReadAhead);
    connections_.emplace(socket, std::make_unique<protocol::ServerConnection>(
                                     std::make_unique<clsMessHandler>(host_)));
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Schedule(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { Drop(socket); });
    // A client that went away before it was accepted.
    if (socket->state() != QLocalSocket::ConnectedState) {
      Drop(socket);
    } else if (socket->bytesAvailable() > 0) {
      Schedule(socket);
    }
  }
}

void MessHandlerServer::Schedule(QLocalSocket* socket) {
  if (std::find(waiting_.begin(), waiting_.end(), socket) == waiting_.end()) {
    waiting_.push_back(socket);
  }
  if (!turns_.isActive()) turns_.start();
}

void MessHandlerServer::ServeNext() {
  if (waiting_.empty()) {
    turns_.stop();
    return;
  }
  QLocalSocket* socket = waiting_.front();
  waiting_.pop_front();
  auto it = connections_.find(socket);
  if (it != connections_.end() && Serve(socket, *it->second)) waiting_.push_back(socket);
  if (waiting_.empty()) turns_.stop();
}

bool MessHandlerServer::Serve(QLocalSocket* socket, protocol::ServerConnection& connection) {
  // Take what fits of the socket's bytes.
  if (connection.buffered() < kUnansweredLimit && socket->bytesAvailable() > 0) {
    const qint64 room = static_cast<qint64>(kUnansweredLimit - connection.buffered());
    const QByteArray bytes = socket->read(std::min(room, socket->bytesAvailable()));
    connection.Feed(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  for (std::size_t turn = 0; turn < kRequestsPerTurn && connection.HasRequest(); ++turn) {
    if (socket->bytesToWrite() > kUnreadRepliesLimit) {
      const std::string why = "A client of " + std::string(protocol::kMessHandlerClass) +
                              " was disconnected: it sent requests and left more than " +
                              std::to_string(kUnreadRepliesLimit / (1024 * 1024)) +
                              " MB of their replies unread";
      socket->abort();  // Drop runs from the disconnected signal or below
      Drop(socket);
      if (cut_off_) cut_off_(why);
      return false;
    }
    const std::string replies = connection.Answer(1);
    if (!replies.empty()) socket->write(replies.data(), static_cast<qint64>(replies.size()));
    // After a frame too large to read, the stream cannot be followed any more: the reply goes
    // out, then the connection ends.
    if (connection.must_close()) {
      socket->disconnectFromServer();
      return false;
    }
  }
  return connection.HasRequest() ||
         (socket->bytesAvailable() > 0 && connection.buffered() < kUnansweredLimit);
}

void MessHandlerServer::Drop(QLocalSocket* socket) {
  auto it = connections_.find(socket);
  if (it == connections_.end()) return;
  socket->disconnect(this);
  waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), socket), waiting_.end());
  // Releases the instance: the counter goes down.
  connections_.erase(it);
  socket->deleteLater();
}

}  // namespace qor::console
