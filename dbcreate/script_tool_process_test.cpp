/*
 * Checks RunToCompletion by running small /bin/sh -c scripts and comparing the ChildResult or the
 * thrown Error with what each script must produce. The cases cover a normal exit, a nonzero exit,
 * a late write that must still be waited for, death by a signal, the empty default input, the
 * environment with a name set twice, an input file, a start folder, the 64 KiB cut of the error
 * output, and a missing program or input file.
 */
#include "dbcreate/script_tool_process.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "testing/test_env.h"

namespace qor::dbcreate {
namespace {

// Sets only the program and its arguments, so the environment, standard input and start folder
// keep their defaults: no extra variables, an empty input and this process's folder.
ChildCommand Shell(const std::string& script) {
  ChildCommand command;
  command.program = "/bin/sh";
  command.arguments = {"-c", script};
  return command;
}

// For "kill -9 $$" the shell sends signal 9 to itself, so the result must be exit_code -1 with
// signal 9, and Succeeded() must be false even though no exit code was ever set.
TEST(ChildProcessTest, WaitsAndReportsTheExitAndTheErrorOutput) {
  struct Case {
    const char* script;
    int exit_code;
    int signal;
    const char* error_output;
  } cases[] = {
      {"echo out; exit 0", 0, 0, ""},
      {"echo oops >&2; exit 3", 3, 0, "oops\n"},
      {"sleep 0.2; echo late >&2", 0, 0, "late\n"},  // its end is waited for
      {"kill -9 $$", -1, 9, ""},
      {"read line; echo \"[$line]\" >&2", 0, 0, "[]\n"},  // the input is empty
  };
  for (const Case& c : cases) {
    ChildResult result = RunToCompletion(Shell(c.script));
    EXPECT_EQ(result.exit_code, c.exit_code) << c.script;
    EXPECT_EQ(result.signal, c.signal) << c.script;
    EXPECT_EQ(result.error_output, c.error_output) << c.script;
    EXPECT_EQ(result.Succeeded(), c.exit_code == 0 && c.signal == 0) << c.script;
  }
}

TEST(ChildProcessTest, PassesEnvironmentInputAndFolder) {
  qor::testing::TempDir dir;
  qor::testing::WriteFile(dir.path() / "in.txt", "first line\n");
  ChildCommand command = Shell("read line; echo \"$line|$QOR_CHILD_SECRET|$(pwd)\" >&2");
  // QOR_CHILD_SECRET is set twice, and the later setting must win, so the child prints "s3cret"
  // and never "first".
  command.environment = {
      {"QOR_CHILD_SECRET", "first"}, {"PATH", "/usr/bin:/bin"}, {"QOR_CHILD_SECRET", "s3cret"}};
  command.standard_input = dir.path() / "in.txt";
  command.working_directory = dir.path();
  ChildResult result = RunToCompletion(command);
  EXPECT_EQ(result.error_output, "first line|s3cret|" + dir.path().string() + "\n");
}

TEST(ChildProcessTest, KeepsTheFirst64KiBOfTheErrorOutput) {
  // 200000 bytes of 'x' go to standard error and only the first 65536 are kept. Exit code 0 is
  // tr's status and shows that the writer runs to its end after the cut.
  ChildResult result = RunToCompletion(Shell("head -c 200000 /dev/zero | tr '\\0' x >&2"));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.error_output, std::string(64 * 1024, 'x'));
}

TEST(ChildProcessTest, AMissingProgramOrInputIsAnErrorWithTheSystemsText) {
  ChildCommand missing_program;
  missing_program.program = "/nonexistent/sqlite3";
  // The shell program itself exists, so only the missing input file can make this command fail.
  ChildCommand missing_input = Shell("true");
  missing_input.standard_input = "/nonexistent/script.sql";
  struct Case {
    const char* name;
    ChildCommand command;
    const char* description;
  } cases[] = {
      {"program", missing_program, "Cannot run '/nonexistent/sqlite3': No such file or directory"},
      {"input", missing_input,
       "Cannot read the file '/nonexistent/script.sql': No such file or directory"},
  };
  for (const Case& c : cases) {
    try {
      RunToCompletion(c.command);
      // Reached only when RunToCompletion returned instead of throwing.
      ADD_FAILURE() << c.name << " ran";
    } catch (const Error& e) {
      EXPECT_EQ(e.description(), c.description) << c.name;
      EXPECT_EQ(e.number(), ENOENT) << c.name;
    }
  }
}

}  // namespace
}  // namespace qor::dbcreate
