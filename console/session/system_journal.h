// Alerts to the system's log: the journal where one runs (its native protocol, with the table
// and the cause as fields of their own), else syslog. Under systemd the headless console's
// alerts are then found with `journalctl -u qorserver -p warning`, or by their table with
// `journalctl QOR_TABLE=tsmdm030`.
#pragma once

#include <string>

#include "console/rules/alert_out.h"

namespace qor::console {

// The identifier the entries carry (SYSLOG_IDENTIFIER, syslog's tag).
inline constexpr const char* kJournalIdentifier = "QORServer";

// The priority of an alert: an error when it names a table (a copy failed or could not be
// started), a warning otherwise (the console's own, such as a client cut off). syslog's
// numbers, which the journal shares.
int AlertPriority(const OutgoingAlert& alert);

class SystemJournal {
 public:
  SystemJournal();
  ~SystemJournal();
  SystemJournal(const SystemJournal&) = delete;
  SystemJournal& operator=(const SystemJournal&) = delete;

  // Writes the alert: to the journal, with the fields MESSAGE (AlertLine), PRIORITY,
  // QOR_TABLE, QOR_CAUSE, QOR_ALERT_TIME and QOR_HOST; when the journal cannot take it (none
  // runs), to syslog with the table in the text. Never fails: the system's log is the last
  // place a failure could be told.
  void Send(const OutgoingAlert& alert);

  // How the last alert went: "journal" or "syslog".
  const std::string& last_route() const { return last_route_; }

 private:
  std::string last_route_;
};

}  // namespace qor::console
