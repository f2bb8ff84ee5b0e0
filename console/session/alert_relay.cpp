/*
 * Keeps each writer's latest alert in held_, keyed by the writer's pointer, until its cause comes,
 * the writer writes again or goes, or its timer fires; Release then takes it out and Out hands it
 * to every sink in the order AddSink gave them. The per-entry number lets a timer recognise the
 * entry it was started for.
 */
#include "console/session/alert_relay.h"

#include <QHostInfo>

namespace qor::console {

AlertRelay::AlertRelay(ConsoleHost& host, int cause_wait_ms)
    : host_(host),
      cause_wait_ms_(cause_wait_ms),
      host_name_(QHostInfo::localHostName().toStdString()) {
  ConsoleHost::AlertListener listener;
  listener.written = [this](const void* writer, const std::string& message) {
    Written(writer, message);
  };
  listener.cause = [this](const void* writer, const std::string& cause) { Cause(writer, cause); };
  listener.gone = [this](const void* writer) { Release(writer); };
  host_.SetAlertListener(std::move(listener));
}

AlertRelay::~AlertRelay() {
  host_.SetAlertListener({});
  Flush();
}

void AlertRelay::Flush() {
  while (!held_.empty()) Release(held_.begin()->first);
}

void AlertRelay::Written(const void* writer, const std::string& message) {
  // Its earlier entry got no cause: it goes as it is.
  Release(writer);
  // An example: writer W writes entry 5, then entry 6 before 5's timer fires; the second Written
  // releases 5, and when 5's timer fires it finds number 6 held and leaves it alone.
  const unsigned long long number = ++numbers_;
  held_[writer] = Held{MakeAlert(message, host_name_), number};
  QTimer::singleShot(cause_wait_ms_, this, [this, writer, number] {
    auto it = held_.find(writer);
    if (it != held_.end() && it->second.number == number) Release(writer);
  });
}

void AlertRelay::Cause(const void* writer, const std::string& cause) {
  auto it = held_.find(writer);
  if (it == held_.end()) return;  // too late: its entry went without it
  it->second.alert.cause = cause;
  Release(writer);
}

void AlertRelay::Release(const void* writer) {
  auto it = held_.find(writer);
  if (it == held_.end()) return;
  // The entry is erased before the sinks run, so each alert goes out once.
  const OutgoingAlert alert = std::move(it->second.alert);
  held_.erase(it);
  Out(alert);
}

void AlertRelay::Out(const OutgoingAlert& alert) {
  ++sent_;
  for (const Sink& sink : sinks_) sink(alert);
}

}  // namespace qor::console
