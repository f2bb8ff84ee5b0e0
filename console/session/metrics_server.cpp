/*
 * Answers GET /metrics by calling render_ at each request, so every scrape sees the state of that
 * moment. Listen binds the configured host and port, and an Error is thrown when that fails.
 */
#include "console/session/metrics_server.h"

#include <QHostAddress>
#include <QHttpServerResponse>

#include "common/error.h"
#include "common/error_numbers.h"

namespace qor::console {

MetricsServer::MetricsServer(std::function<std::string()> render) : render_(std::move(render)) {
  server_.route("/metrics", QHttpServerRequest::Method::Get, [this] {
    return QHttpServerResponse(kMetricsContentType, QByteArray::fromStdString(render_()));
  });
}

std::uint16_t MetricsServer::Listen(const MetricsAddress& address) {
  const quint16 port =
      server_.listen(QHostAddress(QString::fromStdString(address.host)), address.port);
  // QHttpServer's listen gives 0 when it cannot bind.
  if (port == 0) {
    throw Error(kPathFileAccessError, "QORServer",
                "the metrics cannot be served at " + MetricsAddressText(address) +
                    " (is its port taken, or is the address not this machine's?)");
  }
  // When the address asks for port 0, this is the port the system chose.
  return port;
}

}  // namespace qor::console
