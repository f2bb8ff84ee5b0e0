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
  data_copy.StartDataCopy(request);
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
    std::fprintf(stderr,
                 "QORDbSync: the console did not take a message (%s); going on without it\n",
                 e.description().c_str());
    message_handler_.reset();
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
}

void clsDataCopyHandler::DataCopydone() { message_handler_.reset(); }

}  // namespace qor::worker
