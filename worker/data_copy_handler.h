// Runs one job and turns its events into lines of the console's message box and alert box
// (`clsDataCopyHandler`).
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "messaging/worker_command_line.h"
#include "worker/console_client.h"
#include "worker/data_copy.h"

namespace qor::worker {

class clsDataCopyHandler : public DataCopyEvents {
 public:
  // Creates the console's instance; tests hand in their own.
  using MessHandlerFactory = std::function<std::unique_ptr<MessageHandler>()>;

  // REQUIRES: `dispatch` and `erp` outlive the handler.
  explicit clsDataCopyHandler(MessHandlerFactory create = CreateMessHandler,
                              const DispatchTable& dispatch = StandardDispatchTable(),
                              erp::ComponentFactory* erp = nullptr);
  ~clsDataCopyHandler() override;
  clsDataCopyHandler(const clsDataCopyHandler&) = delete;
  clsDataCopyHandler& operator=(const clsDataCopyHandler&) = delete;

  // Runs one job for `request` and returns when it is over. Unless the request is silent
  // (`SilentMode`), the console's instance is created first and the job's events go to it; a
  // silent job reports to no one. Raises Error when the console's class cannot be created (the
  // job then does not start) or when the job's failure handling fails.
  void HandleDataCopy(const protocol::WorkerRequest& request);

  // The job's result once HandleDataCopy has returned (kCopyCompleted when no job ran).
  int result() const { return result_; }

  // The event handlers.
  void DataCopyStarted(const DateTime& iTime, const std::string& iTableName) override;
  void DataCopyError(const DateTime& iTime, const std::string& iTableName, long ieNumber,
                     const std::string& ieMessage) override;
  void DataCopyComplete(const DateTime& iTime, const std::string& iTableName, std::int32_t icount,
                        std::int32_t ucount, std::int32_t dcount) override;
  void DataCopyAlreadyInProgress(const DateTime& iTime, const std::string& iTableName) override;
  void DataCopydone() override;
  void DataCopyAlert(const DateTime& iTime, const std::string& iTableName,
                     const std::string& iMessage) override;

 private:
  enum class Box { kMessage, kAlert };
  void Send(Box box, const DateTime& iTime, const std::string& iMessage);
  // The cause of a failure behind its alert, to a console that knows the member.
  void SendCause(const std::string& cause);
  // Drops a console that failed a call: what it missed is in the table log.
  // REQUIRES: console_mutex_ is held.
  void GoOnWithout(const Error& e);
  // Reports the running copy's rows to the console every ProgressPeriod(), on a thread of its
  // own, from the copy's start until StopProgress.
  void StartProgress(const std::string& table);
  void StopProgress();
  void SendProgress(const std::string& table, long long rows, double elapsed);

  MessHandlerFactory create_;
  const DispatchTable& dispatch_;
  erp::ComponentFactory* erp_;
  // `MessageHandler`: the console's instance, held from the start of a job that is not silent
  // until `DataCopydone`; null otherwise.
  std::unique_ptr<MessageHandler> message_handler_;
  // Whether the console knows WriteAlertCause and WriteProgress (an older one does not).
  bool console_takes_causes_ = true;
  bool console_takes_progress_ = true;
  // The console's instance is called from the job's thread and from the progress thread.
  std::mutex console_mutex_;
  std::thread progress_;
  std::mutex progress_mutex_;
  std::condition_variable progress_wake_;
  bool progress_stop_ = false;
  // The job while HandleDataCopy runs it.
  clsDataCopy* job_ = nullptr;
  int result_ = kCopyCompleted;
};

}  // namespace qor::worker
