/*
 * Runs one data copy job per HandleDataCopy call and, as the job's DataCopyEvents listener, turns
 * its events into message-box and alert-box calls on a console instance. While a copy runs, a
 * separate thread reports the row count every ProgressPeriod(), so console_mutex_ serializes every
 * console call between the two threads. The ending events (error, complete, busy) stop that thread
 * before they write and set result_. A console that fails a call is dropped and the job goes on
 * without it. A console that lacks the cause or progress member only loses those calls.
 */
#include "worker/data_copy_handler.h"

#include <cstdio>

#include "common/text.h"

namespace qor::worker {

// The dispatch table is kept by reference, so the caller's table must outlive the handler.
clsDataCopyHandler::clsDataCopyHandler(MessHandlerFactory create, const DispatchTable& dispatch,
                                       erp::ComponentFactory* erp)
    : create_(std::move(create)), dispatch_(dispatch), erp_(erp) {}

clsDataCopyHandler::~clsDataCopyHandler() { StopProgress(); }

void clsDataCopyHandler::HandleDataCopy(const protocol::WorkerRequest& request) {
  // create_ runs before the job exists, so a console that cannot be created raises before anything
  // is copied. A silent request leaves message_handler_ null, which makes every later send return
  // at once.
  message_handler_ = request.silent ? nullptr : create_();
  // `MyDataCopy`: the job, with its events connected to this object.
  clsDataCopy data_copy(*this, dispatch_, erp_);
  // job_ points at a local, so it is cleared on both the normal and the throwing path before
  // data_copy is destroyed.
  job_ = &data_copy;
  try {
    data_copy.StartDataCopy(request);
  } catch (...) {
    // The progress thread reads the job's counts, so it is joined before job_ is cleared and the
    // job goes out of scope.
    StopProgress();
    job_ = nullptr;
    throw;
  }
  StopProgress();
  job_ = nullptr;
}

void clsDataCopyHandler::StartProgress(const std::string& table) {
  // There is no thread when there is no console, no job, or one is already running, so at most one
  // progress thread exists at a time.
  if (!message_handler_ || job_ == nullptr || progress_.joinable()) return;
  progress_stop_ = false;
  // The pointer stays valid because StopProgress joins the thread before HandleDataCopy lets the
  // job go.
  const CopyCounts* counts = &job_->Counts();
  progress_ = std::thread([this, table, counts] {
    const auto started = std::chrono::steady_clock::now();
    std::unique_lock lock(progress_mutex_);
    // wait_for with the predicate returns true only once progress_stop_ is set, which ends the
    // loop; a timeout returns false and sends one report, so with a period P reports go out at
    // about P, 2P, 3P and so on.
    while (!progress_wake_.wait_for(lock, ProgressPeriod(), [this] { return progress_stop_; })) {
      // The wait lock is released around the console call so that StopProgress can set the flag
      // without waiting for a slow console.
      lock.unlock();
      const double elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      SendProgress(table, counts->Total(), elapsed);
      lock.lock();
    }
  });
}

void clsDataCopyHandler::StopProgress() {
  // With no joinable thread this returns at once, so the calls from an ending event, from
  // HandleDataCopy and from the destructor can all follow one another.
  if (!progress_.joinable()) return;
  {
    std::lock_guard lock(progress_mutex_);
    // The flag is set under progress_mutex_ so the waiting thread cannot miss it between checking
    // the predicate and going back to sleep.
    progress_stop_ = true;
  }
  progress_wake_.notify_all();
  progress_.join();
}

void clsDataCopyHandler::SendProgress(const std::string& table, long long rows, double elapsed) {
  std::lock_guard lock(console_mutex_);
  if (!message_handler_ || !console_takes_progress_) return;
  try {
    message_handler_->WriteProgress(table, rows, elapsed);
  } catch (const Error& e) {
    // A console of an earlier version does not know the member and takes everything else.
    if (e.number() == kUnknownMember) {
      // Later reports then return before calling, and the console keeps receiving everything else.
      console_takes_progress_ = false;
    } else {
      GoOnWithout(e);
    }
  }
}

void clsDataCopyHandler::GoOnWithout(const Error& e) {
  // The error text is escaped and cut to kEchoLimit before it is echoed to stderr.
  std::fprintf(stderr, "QORDbSync: the console did not take a message (%s); going on without it\n",
               EscapeControls(e.description(), kEchoLimit, false).c_str());
  // Once the instance is reset, every Send, SendCause and SendProgress returns early for the rest
  // of the job.
  message_handler_.reset();
}

// A console that stops answering must not fail the copy: what it missed is in the table log.
// The instance is dropped and the job goes on alone.
void clsDataCopyHandler::Send(Box box, const DateTime& iTime, const std::string& iMessage) {
  std::lock_guard lock(console_mutex_);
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
  std::lock_guard lock(console_mutex_);
  // An empty cause sends nothing.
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
  // The start line is written before the progress thread exists, so it comes first on the console.
  StartProgress(iTableName);
}

void clsDataCopyHandler::DataCopyAlreadyInProgress(const DateTime& iTime,
                                                   const std::string& iTableName) {
  result_ = kCopyAlreadyInProgress;
  StopProgress();
  Send(Box::kMessage, iTime, " For Table " + iTableName + " datacopy is already in progress");
}

void clsDataCopyHandler::DataCopyComplete(const DateTime& iTime, const std::string& iTableName,
                                          std::int32_t icount, std::int32_t ucount,
                                          std::int32_t dcount) {
  result_ = kCopyCompleted;
  StopProgress();
  // With counts 12, 0 and 0 the line reads " Table tsmdm030: - 12records inserted - 0 records
  // updated - 0 records deleted".
  Send(Box::kMessage, iTime,
       " Table " + iTableName + ": - " + std::to_string(icount) + "records inserted - " +
           std::to_string(ucount) + " records updated - " + std::to_string(dcount) +
           " records deleted");
}

void clsDataCopyHandler::DataCopyError(const DateTime& iTime, const std::string& iTableName,
                                       long ieNumber, const std::string& ieMessage) {
  result_ = kCopyFailed;
  StopProgress();
  const std::string failed = " Data copy of Table " + iTableName + " failed.";
  Send(Box::kMessage, iTime, failed);
  // The alert is the failed line, then "Error is <number> <message>", then a rule of 54 hyphens,
  // each separated by kCrLf.
  Send(Box::kAlert, iTime,
       failed + std::string(kCrLf) + "Error is " + std::to_string(ieNumber) + " " + ieMessage +
           std::string(kCrLf) + std::string(54, '-'));
  // A cause is only available while HandleDataCopy holds the job.
  if (job_ != nullptr) SendCause(job_->FailureCause());
}

void clsDataCopyHandler::DataCopyAlert(const DateTime& iTime, const std::string& /*iTableName*/,
                                       const std::string& iMessage) {
  // The message names the table; the copy goes on to complete.
  Send(Box::kAlert, iTime, " " + iMessage + std::string(kCrLf) + std::string(54, '-'));
}

void clsDataCopyHandler::DataCopydone() {
  // The progress thread is stopped first so it cannot call the instance after it has been
  // released.
  StopProgress();
  std::lock_guard lock(console_mutex_);
  message_handler_.reset();
}

}  // namespace qor::worker
