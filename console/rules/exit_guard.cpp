#include "console/rules/exit_guard.h"

namespace qor::console {

ExitDecision AskToExit(Prompt& prompt, int instance_count) {
  if (JobsInProgress(instance_count)) {
    prompt.ShowMessage(kJobsInProgressMessage, MessageIcon::kInformation);
    return ExitDecision::kJobsInProgress;
  }
  if (prompt.AskYesNo(kExitQuestion, "", Answer::kNo) == Answer::kNo) {
    return ExitDecision::kDeclined;
  }
  return ExitDecision::kConfirmed;
}

}  // namespace qor::console
