// Messages and questions on standard error, for a program that runs without a window.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "common/prompt.h"

namespace qor {

// Writes every message to `out`, one line per line of text, each prefixed with the program's
// name. Questions are read from `in` (y/yes or n/no, without regard to case; an empty line
// takes the default); without `in`, or when `in` ends, the answer is No and the prompt says so.
class TerminalPrompt : public Prompt {
 public:
  // REQUIRES: `out` and `in` (when given) outlive the prompt.
  TerminalPrompt(std::string program_name, std::ostream& out, std::istream* in);

  using Prompt::ShowMessage;
  // The details follow the text on lines of their own, the first after "details: ".
  void ShowMessage(std::string_view text, MessageIcon icon, std::string_view details) override;
  Answer AskYesNo(std::string_view text, std::string_view title, Answer default_answer) override;
  // Whether the last question's answer was read from the input (else No stood in for it).
  bool last_answer_read() const { return last_answer_read_; }

 private:
  void WriteLines(std::string_view prefix, std::string_view text);

  std::string program_name_;
  std::ostream& out_;
  std::istream* in_;
  bool last_answer_read_ = false;
};

}  // namespace qor
