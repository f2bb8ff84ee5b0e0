// Which console runs the timer when several, on several hosts, share one PostgreSQL local
// database: the one that holds an advisory lock on a database session of its own. The others
// stand by and try again every few seconds; when the leader's process ends, its session ends
// and the lock with it, and when its host goes, the server's keep-alive ends the session. On
// SQLite (one host) every console leads, as before.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "localdb/connection.h"

namespace qor::console {

// The advisory lock's key, the same for every console of every version that leads this way.
inline constexpr long long kTimerLeadKey = 0x514F52'54494D45;  // "QORTIME"
// How often a console that stands by tries again, and a leader looks at its session:
// $QOR_LEAD_RETRY_MS when it is a whole number from 100, else this.
inline constexpr int kDefaultLeadRetryMs = 3000;
inline constexpr const char* kLeadRetryVariable = "QOR_LEAD_RETRY_MS";
int LeadRetryMs();
// The server ends the session of a leader whose host went silent after this long (its TCP
// keep-alive: idle, then probes): 10 s + 3 x 5 s.
inline constexpr int kLeadKeepAliveIdle = 10;
inline constexpr int kLeadKeepAliveInterval = 5;
inline constexpr int kLeadKeepAliveCount = 3;

enum class LeadState {
  kLeading,     // this console runs the timer
  kStandingBy,  // another console holds the lead
  kNoDatabase,  // the lead's session cannot be had now: this console does not lead
};

class TimerLead {
 public:
  // `connection_string` reaches the local database (with its password); `database` is the
  // login's database, or empty.
  TimerLead(std::string connection_string, std::string database);
  ~TimerLead();
  TimerLead(const TimerLead&) = delete;
  TimerLead& operator=(const TimerLead&) = delete;

  // Leads if it can: a leader checks that its session still lives (it leads no longer when it
  // does not), a console that does not lead tries to take the lock. Never throws.
  LeadState Try();
  LeadState state() const { return state_; }
  // Whether there is a lead to take at all (a database that several hosts may share).
  bool shared() const { return shared_; }
  // The session that holds the lead, as the server names it ("QORServer PID@HOST"), when
  // another console holds it and it is known; else empty.
  const std::string& leader() const { return leader_; }
  // What went wrong with the lead's session, when state() is kNoDatabase.
  const std::string& problem() const { return problem_; }

 private:
  std::string connection_string_;
  std::string database_;
  std::unique_ptr<localdb::Connection> session_;
  bool shared_ = true;
  LeadState state_ = LeadState::kNoDatabase;
  std::string leader_;
  std::string problem_;
};

// The console session that leads the timer on the database `connection` reaches, as the
// server names it; nothing when none does (or on SQLite).
std::optional<std::string> TimerLeader(localdb::Connection& connection);

}  // namespace qor::console
