/*
 * Drives AskToExit through a ScriptedPrompt, which queues answers and records what was shown, and
 * through a lambda for the instance counter. A count above 1 refuses without a question, and a
 * count of 1 asks with No as the default. A count changed while the question is open decides after
 * Yes.
 */
#include "console/rules/exit_guard.h"

#include <gtest/gtest.h>

#include "testing/scripted_prompt.h"

namespace qor::console {
namespace {

TEST(ExitGuardTest, AConnectedWorkerKeepsTheConsoleOpenWithoutAQuestion) {
  // Each count is above 1, so the first check refuses and the queued Yes is never asked for.
  for (int instances : {2, 3, 21}) {
    ScriptedPrompt prompt;
    prompt.QueueAnswer(Answer::kYes);
    EXPECT_EQ(AskToExit(prompt, [&] { return instances; }), ExitDecision::kJobsInProgress)
        << instances;
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_FALSE(prompt.shown()[0].question);
    EXPECT_EQ(prompt.shown()[0].text,
              "Cannot close Application!\r\nOne or More Data Copy Jobs are in Progress");
    EXPECT_EQ(prompt.shown()[0].icon, MessageIcon::kInformation);
  }
}

TEST(ExitGuardTest, WithoutWorkersTheOperatorIsAskedWithNoAsTheDefault) {
  for (Answer answer : {Answer::kNo, Answer::kYes}) {
    ScriptedPrompt prompt;
    prompt.QueueAnswer(answer);
    // A count of 1 is the console's own instance alone.
    EXPECT_EQ(AskToExit(prompt, [] { return 1; }),
              answer == Answer::kYes ? ExitDecision::kConfirmed : ExitDecision::kDeclined);
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_TRUE(prompt.shown()[0].question);
    EXPECT_EQ(prompt.shown()[0].text, "Are you sure to close the Application");
    EXPECT_EQ(prompt.shown()[0].default_answer, Answer::kNo);
  }
}

// The question leaves the console serving: what counts is the counter when the answer comes.
TEST(ExitGuardTest, TheGuardHoldsWhenTheAnswerComes) {
  struct Case {
    const char* what;
    int while_asked;  // the counter once the question is open
    Answer answer;
    ExitDecision decision;
    std::size_t shown;
  } cases[] = {
      {"a worker connected meanwhile", 2, Answer::kYes, ExitDecision::kJobsInProgress, 2},
      {"a worker came and went", 1, Answer::kYes, ExitDecision::kConfirmed, 1},
      {"No stays No", 2, Answer::kNo, ExitDecision::kDeclined, 1},
  };
  for (const Case& c : cases) {
    ScriptedPrompt prompt;
    int count = 1;
    // The counter reads 1 at the first check and while_asked at the second; after No there is no
    // second read.
    prompt.WhileAsking([&] { count = c.while_asked; });
    prompt.QueueAnswer(c.answer);
    EXPECT_EQ(AskToExit(prompt, [&] { return count; }), c.decision) << c.what;
    ASSERT_EQ(prompt.shown().size(), c.shown) << c.what;
    // The second shown entry is the refusal after Yes.
    if (c.shown == 2) {
      EXPECT_EQ(prompt.shown()[1].text, kJobsInProgressMessage) << c.what;
    }
  }
}

}  // namespace
}  // namespace qor::console
