#include "worker/data_copy_handler.h"

#include <cstdio>

#include "common/text.h"

namespace qor::worker {

clsDataCopyHandler::clsDataCopyHandler(MessHandlerFactory create, const DispatchTable& dispatch,
                                       erp::ComponentFactory* erp)
    : create_(std::move(create)), dispatch_(dispatch), erp_(erp) {}

void clsDataCopyHandler::HandleDataCopy(const protocol::WorkerRequest& request) {
  message_handler_ = request.silent ? nullptr : create_();
  // `MyDataCopy`: the job, with its events connected to this object.
  clsDataCopy data_copy(*this, dispatch_, erp_);
  job_ = &data_copy;
  try {
    data_copy.StartDataCopy(request);
  } catch (...) {
    job_ = nullptr;
    throw;
  }
  job_ = nullptr;
}

void clsDataCopyHandler::GoOnWithout(const Error& e) {
  std::fprintf(stderr, "QORDbSync: the console did not take a message (%s); going on without it\n",
               EscapeControls(e.description(), kEchoLimit, false).c_str());
  message_handler_.reset();
}

// A console that stops answering must not fail the copy: what it missed is in the table log.
// The instance is dropped and the job goes on alone.
void clsDataCopyHandler::Send(Box box, const DateTime& iTime, const std::string& iMessage) {
  // A silent job has no instance, and neither has one whose console stopped answering.
  if (!message_handler_) return;
  try {
    if (box == Box::kMessage) {
      message_handler_->writeToMessageBox(iTime, iMessage);
    } else {
      message_handler_->WriteToAlertBox(iTime, iMessage);
    }
  } catch (const Error& e) {
    GoOnWithout(e);
  }
}

void clsDataCopyHandler::SendCause(const std::string& cause) {
  if (!message_handler_ || !console_takes_causes_ || cause.empty()) return;
  try {
    message_handler_->WriteAlertCause(cause);
  } catch (const Error& e) {
    // A console of an earlier version serves the design's members only; it still takes the
    // rest of the job's reports.
    if (e.number() == kUnknownMember) {
      console_takes_causes_ = false;
    } else {
      GoOnWithout(e);
    }
  }
}

void clsDataCopyHandler::DataCopyStarted(const DateTime& iTime, const std::string& iTableName) {
  Send(Box::kMessage, iTime, " Data copy of Table " + iTableName + " started");
}

void clsDataCopyHandler::DataCopyAlreadyInProgress(const DateTime& iTime,
                                                   const std::string& iTableName) {
  result_ = kCopyAlreadyInProgress;
  Send(Box::kMessage, iTime, " For Table " + iTableName + " datacopy is already in progress");
}

void clsDataCopyHandler::DataCopyComplete(const DateTime& iTime, const std::string& iTableName,
                                          std::int32_t icount, std::int32_t ucount,
                                          std::int32_t dcount) {
  result_ = kCopyCompleted;
  Send(Box::kMessage, iTime,
       " Table " + iTableName + ": - " + std::to_string(icount) + "records inserted - " +
           std::to_string(ucount) + " records updated - " + std::to_string(dcount) +
           " records deleted");
}

void clsDataCopyHandler::DataCopyError(const DateTime& iTime, const std::string& iTableName,
                                       long ieNumber, const std::string& ieMessage) {
  result_ = kCopyFailed;
  const std::string failed = " Data copy of Table " + iTableName + " failed.";
  Send(Box::kMessage, iTime, failed);
  Send(Box::kAlert, iTime,
       failed + std::string(kCrLf) + "Error is " + std::to_string(ieNumber) + " " + ieMessage +
           std::string(kCrLf) + std::string(54, '-'));
  if (job_ != nullptr) SendCause(job_->FailureCause());
}

void clsDataCopyHandler::DataCopydone() { message_handler_.reset(); }

}  // namespace qor::worker
