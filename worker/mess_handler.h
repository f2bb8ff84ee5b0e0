// The console's "QORServer.clsMessHandler" as a worker uses it.
#pragma once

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
};

// Creates an instance served by the running console: connects to its socket. The instance
// lives until the returned object is destroyed. Raises Error(kCannotCreateObject) when no
// console is listening.
std::unique_ptr<MessageHandler> CreateMessHandler();

}  // namespace qor::worker
