// Sends every alert-box entry beyond the box: to each sink (the system journal, the operator's
// alert command), with its table and, when the worker sends one, its cause.
//
// A worker sends the cause right after its alert, as a call of its own: the relay holds an
// entry until the same instance sends the cause, writes its next alert, or goes, and at most
// kCauseWaitMs; then the entry goes out, with its cause or without one.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/rules/alert_out.h"
#include "console/session/console_host.h"

namespace qor::console {

inline constexpr int kCauseWaitMs = 2000;

class AlertRelay : public QObject {
 public:
  using Sink = std::function<void(const OutgoingAlert& alert)>;

  // Listens to the host's alert entries. REQUIRES: `host` outlives the relay; no other alert
  // listener is set on it meanwhile.
  explicit AlertRelay(ConsoleHost& host, int cause_wait_ms = kCauseWaitMs);
  // Sends what it holds, and stops listening.
  ~AlertRelay() override;
  AlertRelay(const AlertRelay&) = delete;
  AlertRelay& operator=(const AlertRelay&) = delete;

  void AddSink(Sink sink) { sinks_.push_back(std::move(sink)); }
  // Every entry held goes out now.
  void Flush();
  long long sent() const { return sent_; }

 private:
  struct Held {
    OutgoingAlert alert;
    unsigned long long number = 0;  // which entry the writer's timer is for
  };
  void Written(const void* writer, const std::string& message);
  void Cause(const void* writer, const std::string& cause);
  void Release(const void* writer);
  void Out(const OutgoingAlert& alert);

  ConsoleHost& host_;
  int cause_wait_ms_;
  std::string host_name_;
  std::vector<Sink> sinks_;
  std::map<const void*, Held> held_;
  unsigned long long numbers_ = 0;
  long long sent_ = 0;
};

}  // namespace qor::console
