#include "console/session/system_journal.h"

#include <sys/stat.h>
#include <syslog.h>
#define SD_JOURNAL_SUPPRESS_LOCATION  // the code's place in our source means nothing to an operator
#include <systemd/sd-journal.h>

namespace qor::console {
namespace {

// Where the journal takes native entries. sd_journal_send reports success when this socket is
// missing ("the journal is not available" is no error to it), so its absence is looked for
// here, at each alert: a journal may start or stop while the console runs.
constexpr const char* kJournalSocket = "/run/systemd/journal/socket";

bool JournalRuns() {
  struct stat status {};
  return ::stat(kJournalSocket, &status) == 0 && S_ISSOCK(status.st_mode);
}

}  // namespace

int AlertPriority(const OutgoingAlert& alert) {
  return alert.table.empty() ? LOG_WARNING : LOG_ERR;
}

SystemJournal::SystemJournal() {
  // LOG_ODELAY: the socket is opened with the first alert that needs it.
  openlog(kJournalIdentifier, LOG_PID | LOG_ODELAY, LOG_DAEMON);
}

SystemJournal::~SystemJournal() { closelog(); }

void SystemJournal::Send(const OutgoingAlert& alert) {
  const std::string line = AlertLine(alert);
  const int priority = AlertPriority(alert);
  // Every value goes through "%s": an alert's text is the workers', and a '%' in it is text.
  if (JournalRuns() &&
      sd_journal_send("MESSAGE=%s", line.c_str(), "PRIORITY=%d", priority, "SYSLOG_IDENTIFIER=%s",
                      kJournalIdentifier, "SYSLOG_FACILITY=%d", LOG_DAEMON >> 3, "QOR_TABLE=%s",
                      alert.table.c_str(), "QOR_CAUSE=%s", alert.cause.c_str(), "QOR_ALERT_TIME=%s",
                      alert.time.c_str(), "QOR_HOST=%s", alert.host.c_str(), nullptr) >= 0) {
    last_route_ = "journal";
    return;
  }
  // No journal here (its socket is missing): the classic log, the table in the text.
  const std::string text = alert.table.empty() ? line : "table " + alert.table + ": " + line;
  syslog(priority, "%s", text.c_str());
  last_route_ = "syslog";
}

}  // namespace qor::console
