#include "console/rules/exit_guard.h"

#include <gtest/gtest.h>

#include "testing/scripted_prompt.h"

namespace qor::console {
namespace {

TEST(ExitGuardTest, AConnectedWorkerKeepsTheConsoleOpenWithoutAQuestion) {
  for (int instances : {2, 3, 21}) {
    ScriptedPrompt prompt;
    prompt.QueueAnswer(Answer::kYes);
    EXPECT_EQ(AskToExit(prompt, instances), ExitDecision::kJobsInProgress) << instances;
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
    EXPECT_EQ(AskToExit(prompt, 1),
              answer == Answer::kYes ? ExitDecision::kConfirmed : ExitDecision::kDeclined);
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_TRUE(prompt.shown()[0].question);
    EXPECT_EQ(prompt.shown()[0].text, "Are you sure to close the Application");
    EXPECT_EQ(prompt.shown()[0].default_answer, Answer::kNo);
  }
}

}  // namespace
}  // namespace qor::console
