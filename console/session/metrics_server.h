// Serves the console's metrics over HTTP for a Prometheus server to scrape: GET /metrics
// answers with the text that `render` makes at that moment. The HTTP side is Qt's HTTP
// server, on the console's event loop.
#pragma once

#include <QHttpServer>
#include <QObject>
#include <cstdint>
#include <functional>
#include <string>

#include "console/rules/metrics_address.h"

namespace qor::console {

// The media type of Prometheus' text format.
inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

class MetricsServer : public QObject {
 public:
  explicit MetricsServer(std::function<std::string()> render);

  // Starts listening; returns the port it listens on (the chosen one when the address asks
  // for port 0). Throws Error when the address cannot be served (its port taken, an address
  // that is not this machine's).
  std::uint16_t Listen(const MetricsAddress& address);

 private:
  std::function<std::string()> render_;
  QHttpServer server_;
};

}  // namespace qor::console
