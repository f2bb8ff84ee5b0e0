/*
 * Tests the release rule against every database backend. Each case writes a claim row into
 * tstables, runs ReleaseDeadClaim with a scripted prompt, and checks four results: the row's
 * in_use, the texts the prompt showed, the table's log file and the recent runs. Every case first
 * empties tstables, qor_job_runs and the log file, so no case sees another's results. A gone owner
 * is made by starting a short process and reaping it; the test's own pid stands for an owner that
 * runs.
 */
#include "console/rules/claim_release.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "operations/process_owner.h"
#include "operations/run_history.h"
#include "testing/scripted_prompt.h"
#include "testing/start_program.h"
#include "testing/test_env.h"

namespace qor::console {
namespace {

using qor::testing::Backend;
using qor::testing::TempDir;
using qor::testing::TestDatabase;

// The id of a process of this host that has ended.
long DeadProcess() {
  const pid_t pid = qor::testing::StartProgram("true", {}, {});
  int status = 0;
  // Waiting for the child reaps it, so the returned pid names a process that has ended and left no
  // zombie behind.
  waitpid(pid, &status, 0);
  return pid;
}

class ClaimReleaseTest : public ::testing::TestWithParam<Backend> {
 protected:
  // c_ is initialized from db_, which works only because db_ is declared before it.
  ClaimReleaseTest() : db_(GetParam()), c_(db_.Connect()) {}
  TestDatabase db_;
  std::unique_ptr<localdb::Connection> c_;
  TempDir logs_;
  ScriptedPrompt prompt_;
};

// Only a claim whose owner is known to be gone is released, after the operator's Yes; the
// release is written to the table log and to the history as the dead run.
TEST_P(ClaimReleaseTest, OnlyAGoneOwnersClaimIsReleasedAndItIsWrittenDown) {
  const DateTime since = DateTime::Now();
  struct Case {
    const char* what;
    std::string host;
    long pid;
    Answer answer;
    ReleaseOutcome outcome;
  } cases[] = {
      {"a dead process of this host", operations::HostName(), DeadProcess(), Answer::kYes,
       ReleaseOutcome::kReleased},
      {"the operator says No", operations::HostName(), DeadProcess(), Answer::kNo,
       ReleaseOutcome::kDeclined},
      {"a process that runs", operations::HostName(), static_cast<long>(getpid()), Answer::kYes,
       ReleaseOutcome::kOwnerRuns},
      {"another host's process", "elsewhere", 7, Answer::kYes, ReleaseOutcome::kOwnerRuns},
  };
  // The fourth case names a host other than this one with pid 7 and expects a refusal. A claim
  // from another host is thus treated as one whose owner may run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c_->Execute("DELETE FROM tstables");
    c_->Execute("DELETE FROM qor_job_runs");
    std::filesystem::remove(logs_.path() / "tsmdm030.log");
    c_->Execute(
        "INSERT INTO tstables (tablename, in_use, claim_host, claim_pid, claim_time) "
        "VALUES ('tsmdm030', 1, ?, ?, ?)",
        {c.host, c.pid, since});
    prompt_.Clear();
    // Every case queues one answer. In the refused cases the question is never asked, so the
    // answer is not used.
    prompt_.QueueAnswer(c.answer);
    EXPECT_EQ(ReleaseDeadClaim(prompt_, *c_, "tsmdm030", logs_.path().string()), c.outcome);
    const bool released = c.outcome == ReleaseOutcome::kReleased;
    EXPECT_EQ(c_->Query("SELECT in_use FROM tstables")[0][0], Variant(released ? 0 : 1));
    // Each case shows exactly one text: the question when asked, or the owner message when
    // refused. Either text must name the owner as "process PID on HOST".
    ASSERT_EQ(prompt_.shown().size(), 1u);
    const std::string owner = "process " + std::to_string(c.pid) + " on " + c.host;
    EXPECT_NE(prompt_.shown()[0].text.find(owner), std::string::npos) << prompt_.shown()[0].text;
    EXPECT_EQ(prompt_.shown()[0].question, c.outcome != ReleaseOutcome::kOwnerRuns);
    // The log file exists only after a release, because the file was removed at the start of the
    // case.
    EXPECT_EQ(std::filesystem::exists(logs_.path() / "tsmdm030.log"), released);
    const std::vector<operations::JobRun> runs = operations::RecentRuns(*c_, "tsmdm030", 5);
    ASSERT_EQ(runs.size(), released ? 1u : 0u);
    if (released) {
      EXPECT_EQ(runs[0].outcome, operations::RunOutcome::kNeverEnded);
      EXPECT_EQ(runs[0].pid, c.pid);
      EXPECT_EQ(runs[0].started, since);
      EXPECT_NE(qor::testing::ReadFile(logs_.path() / "tsmdm030.log").find("released by hand"),
                std::string::npos);
    }
  }
  c_->Execute("DELETE FROM tstables");
  // With no claim row left, the lookup finds nothing and returns before the prompt is used.
  EXPECT_EQ(ReleaseDeadClaim(prompt_, *c_, "tsmdm030", logs_.path().string()),
            ReleaseOutcome::kNotClaimed);
}

// Names each instantiation after its backend, so a failure shows which database it came from.
INSTANTIATE_TEST_SUITE_P(Backends, ClaimReleaseTest,
                         ::testing::ValuesIn(qor::testing::AllBackends()),
                         [](const auto& info) { return qor::testing::BackendName(info.param); });

}  // namespace
}  // namespace qor::console
