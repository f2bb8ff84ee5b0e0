// The worker's client of the console: the console's "QORServer.clsMessHandler" as a worker
// reaches it.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "common/date_time.h"
#include "common/error_numbers.h"

namespace qor::worker {

class MessageHandler {
 public:
  virtual ~MessageHandler() = default;
  // Both raise Error when the console does not answer or refuses the call.
  virtual void writeToMessageBox(const DateTime& iTime, const std::string& iMessage) = 0;
  virtual void WriteToAlertBox(const DateTime& iTime, const std::string& iMessage) = 0;
  // The cause behind this instance's last alert (a member beyond the design's). Raises
  // Error(kUnknownMember) from a console that does not know it, else as the others.
  virtual void WriteAlertCause(const std::string& iCause) = 0;
  // A running copy's rows so far and the seconds since its job started (a member beyond the
  // design's). Raises as WriteAlertCause does.
  virtual void WriteProgress(const std::string& iTable, long long iRows, double iElapsed) = 0;
};

// How often a running copy reports its progress, in milliseconds: $QOR_PROGRESS_MS (tests)
// when it is a whole number from 10, else 2000.
inline constexpr const char* kProgressPeriodVariable = "QOR_PROGRESS_MS";
std::chrono::milliseconds ProgressPeriod();

// How long the console may take over one call, from the request on: the whole reply must have
// arrived by then, however it trickles in.
inline constexpr std::chrono::milliseconds kReplyDeadline{30000};

// Creates an instance served by the running console: connects to its socket. The instance
// lives until the returned object is destroyed. Raises Error(kCannotCreateObject) when no
// console is listening, or when the runtime directory or the socket is not this user's own
// (protocol::CheckRuntimeDirectory). Each call raises Error(kConsoleUnavailable) when its
// reply is not complete `reply_deadline` after the request.
std::unique_ptr<MessageHandler> ConnectMessHandler(std::chrono::milliseconds reply_deadline);
// ConnectMessHandler(kReplyDeadline).
std::unique_ptr<MessageHandler> CreateMessHandler();

}  // namespace qor::worker
