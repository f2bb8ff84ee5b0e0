// A prompt for tests: it records everything shown and answers questions from a script.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "common/prompt.h"

namespace qor {

class ScriptedPrompt : public Prompt {
 public:
  struct Shown {
    bool question = false;
    std::string text;
    std::string title;  // questions only
    MessageIcon icon = MessageIcon::kNone;
    Answer default_answer = Answer::kNo;  // questions only
    std::string details;                  // messages only
  };

  // The answers to the next questions, in order.
  void QueueAnswer(Answer answer) { answers_.push_back(answer); }
  // Runs `meanwhile` while the next question is open, before it is answered: what happens
  // around a real question box, whose event loop goes on.
  void WhileAsking(std::function<void()> meanwhile) { meanwhile_ = std::move(meanwhile); }

  using Prompt::ShowMessage;
  void ShowMessage(std::string_view text, MessageIcon icon, std::string_view details) override;
  // A question without a queued answer is answered No and counted in unanswered().
  Answer AskYesNo(std::string_view text, std::string_view title, Answer default_answer) override;

  const std::vector<Shown>& shown() const { return shown_; }
  // The texts shown, in order, questions included.
  std::vector<std::string> texts() const;
  int unanswered() const { return unanswered_; }
  void Clear();

 private:
  std::deque<Answer> answers_;
  std::function<void()> meanwhile_;
  std::vector<Shown> shown_;
  int unanswered_ = 0;
};

}  // namespace qor
