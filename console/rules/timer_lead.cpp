#include "console/rules/timer_lead.h"

#include <cstdlib>

#include "common/error.h"
#include "common/text.h"

namespace qor::console {
namespace {

constexpr const char* kLeaderQuery =
    "SELECT a.application_name FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
    "WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 1 AND "
    "((l.classid::bigint << 32) | l.objid::bigint) = ?";

}  // namespace

int LeadRetryMs() {
  return static_cast<int>(
      WholeNumberFromEnvironment(kLeadRetryVariable, 100, 3600000).value_or(kDefaultLeadRetryMs));
}

TimerLead::TimerLead(std::string connection_string, std::string database)
    : connection_string_(std::move(connection_string)), database_(std::move(database)) {}

TimerLead::~TimerLead() = default;

LeadState TimerLead::Try() {
  if (!shared_) return state_;
  try {
    if (!session_ || !session_->IsOpen()) {
      state_ = LeadState::kNoDatabase;
      session_ = std::make_unique<localdb::Connection>();
      session_->Open(connection_string_, localdb::OpenMode::kExisting);
      if (!database_.empty()) session_->SetDefaultDatabase(database_);
      if (session_->dialect() != localdb::Dialect::kPostgres) {
        // One host keeps an SQLite database: its console leads.
        shared_ = false;
        session_.reset();
        state_ = LeadState::kLeading;
        return state_;
      }
      // A leader whose host went silent must lose its session, and the lock, in a bounded
      // time, not when the server's default keep-alive (two hours) gives up.
      session_->Execute("SET tcp_keepalives_idle = " + std::to_string(kLeadKeepAliveIdle));
      session_->Execute("SET tcp_keepalives_interval = " + std::to_string(kLeadKeepAliveInterval));
      session_->Execute("SET tcp_keepalives_count = " + std::to_string(kLeadKeepAliveCount));
    }
    if (state_ == LeadState::kLeading) {
      // The lock lives as long as the session: one that answers still holds it.
      session_->Query("SELECT 1");
      return state_;
    }
    auto taken = session_->Query("SELECT pg_try_advisory_lock(?)", {Variant(kTimerLeadKey)});
    if (!taken.empty() && taken[0][0].ToBoolean()) {
      state_ = LeadState::kLeading;
      leader_.clear();
    } else {
      state_ = LeadState::kStandingBy;
      auto rows = session_->Query(kLeaderQuery, {Variant(kTimerLeadKey)});
      leader_ = rows.empty() || rows[0][0].IsNull() ? "" : rows[0][0].ToText();
    }
    problem_.clear();
  } catch (const Error& e) {
    // The next try opens a new session; a lock that the old one held went with it.
    session_.reset();
    state_ = LeadState::kNoDatabase;
    problem_ = e.description();
  }
  return state_;
}

std::optional<std::string> TimerLeader(localdb::Connection& connection) {
  if (connection.dialect() != localdb::Dialect::kPostgres) return std::nullopt;
  auto rows = connection.Query(kLeaderQuery, {Variant(kTimerLeadKey)});
  if (rows.empty() || rows[0][0].IsNull()) return std::nullopt;
  return rows[0][0].ToText();
}

}  // namespace qor::console
