#include "console/rules/exit_guard.h"

namespace qor::console {

ExitDecision AskToExit(Prompt& prompt, const std::function<int()>& instance_count) {
  auto refuse = [&] {
    prompt.ShowMessage(kJobsInProgressMessage, MessageIcon::kInformation);
    return ExitDecision::kJobsInProgress;
  };
  if (JobsInProgress(instance_count())) return refuse();
  if (prompt.AskYesNo(kExitQuestion, "", Answer::kNo) == Answer::kNo) {
    return ExitDecision::kDeclined;
  }
  // Ending now would lose the reports of a worker that connected while the question was open.
  if (JobsInProgress(instance_count())) return refuse();
  return ExitDecision::kConfirmed;
}

}  // namespace qor::console
