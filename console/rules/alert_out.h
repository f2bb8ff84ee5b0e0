// An alert-box entry as it leaves the console: to the system journal and to an operator's
// command (console/session/alert_relay.h sends it). The box keeps its text as it came; what
// goes out adds the table that the text names and the cause that the worker sent after it.
#pragma once

#include <string>
#include <string_view>

namespace qor::console {

struct OutgoingAlert {
  std::string time;   // when the console took the entry: "2026-03-01T12:00:05+01:00"
  std::string table;  // the catalogue table that the text names, or empty
  std::string text;   // the entry's message, its lines ending "\n"
  std::string cause;  // the cause sent after the entry, or empty
  std::string host;   // the console's host

  bool operator==(const OutgoingAlert&) const = default;
};

// The table that an alert's first line names as a worker's and the console's alerts do
// (" Data copy of Table tsmdm030 failed.", " Data copy of Table tsmdm030 could not be
// started: ..."), spelt as the catalogue has it; empty when the first line names none or a
// name that is no catalogue table. Only the first line counts: a cause or an error text
// further down may name anything.
std::string AlertTable(std::string_view message);

// The alert for `message` taken now: its table, its text with "\r\n" as "\n" and without the
// trailing line break, the local time with its offset, the host.
OutgoingAlert MakeAlert(std::string_view message, std::string_view host);

// The alert as one line of JSON ending in "\n", the members time, table, text, cause and
// host. A byte that is not UTF-8 becomes U+FFFD: the JSON is always valid.
std::string AlertJson(const OutgoingAlert& alert);

// The alert on one line for a log: the text's lines joined by " ", rules of dashes left out,
// then " Cause: " and the cause when there is one; control characters escaped.
std::string AlertLine(const OutgoingAlert& alert);

// "2026-03-01T12:00:05+01:00": the current local time with its offset from UTC.
std::string LocalTimeWithOffset();

}  // namespace qor::console
