/*
 * Keeps every message and question, in order, in shown_, and answers each question from the front
 * of the queued answers; Clear resets the answers, the pending callback, the record and the count
 * together.
 */
#include "testing/scripted_prompt.h"

#include <utility>

namespace qor {

void ScriptedPrompt::ShowMessage(std::string_view text, MessageIcon icon,
                                 std::string_view details) {
  shown_.push_back({false, std::string(text), "", icon, Answer::kNo, std::string(details)});
}

Answer ScriptedPrompt::AskYesNo(std::string_view text, std::string_view title,
                                Answer default_answer) {
  shown_.push_back(
      {true, std::string(text), std::string(title), MessageIcon::kQuestion, default_answer, ""});
  // The callback is taken out before it runs, so it runs once, and a question it asks itself finds
  // none.
  if (meanwhile_) std::exchange(meanwhile_, nullptr)();
  if (answers_.empty()) {
    ++unanswered_;
    return Answer::kNo;
  }
  Answer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

std::vector<std::string> ScriptedPrompt::texts() const {
  std::vector<std::string> out;
  for (const Shown& s : shown_) out.push_back(s.text);
  return out;
}

void ScriptedPrompt::Clear() {
  answers_.clear();
  meanwhile_ = nullptr;
  shown_.clear();
  unanswered_ = 0;
}

}  // namespace qor
