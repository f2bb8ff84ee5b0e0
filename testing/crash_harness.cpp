/*
 * Runs test programs as child processes and reads how they ended through waitpid, either in one
 * blocking call (RunProgram) or step by step through RunningProgram, which can wait for a stop,
 * resume the child with SIGCONT and reap its end. A kill or pause point reaches the child as one
 * extra environment variable built from KillPoint::CrashAtValue. ReadTableState and OldOrNew then
 * compare a table's rows and its tstables stamp with states read before and after, so a test can
 * tell a wholly old or wholly new table from a mixture.
 */
#include "testing/crash_harness.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "common/crash_point.h"
#include "testing/start_program.h"

namespace qor::testing {
namespace {

// A signal other than SIGKILL leaves killed false and exit_status at -1; a normal exit fills
// exit_status, so exit(3) gives {killed false, exit_status 3}.
ProgramEnd EndOf(int status) {
  ProgramEnd end;
  end.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (WIFEXITED(status)) end.exit_status = WEXITSTATUS(status);
  return end;
}

}  // namespace

ProgramEnd RunProgram(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, std::string>>& environment,
                      const KillPoint* kill_at) {
  // The caller's list is copied so that the crash variable can be appended without touching it.
  std::vector<std::pair<std::string, std::string>> variables = environment;
  if (kill_at != nullptr) variables.emplace_back(kCrashAtVariable, kill_at->CrashAtValue());
  pid_t pid = StartProgram(program, arguments, variables, {kCrashAtVariable});
  int status = 0;
  // A signal that interrupts waitpid (EINTR) only retries it; any other failure throws, because
  // the status would be unknown.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("cannot wait for " + program.string());
  }
  return EndOf(status);
}

RunningProgram::RunningProgram(const std::filesystem::path& program,
                               const std::vector<std::string>& arguments,
                               const std::vector<std::pair<std::string, std::string>>& environment,
                               const KillPoint* pause_at,
                               const std::filesystem::path& standard_error) {
  std::vector<std::pair<std::string, std::string>> variables = environment;
  // The child stops at this point instead of being killed, which WaitStopped then sees.
  if (pause_at != nullptr) variables.emplace_back(kPauseAtVariable, pause_at->CrashAtValue());
  pid_ = StartProgram(program, arguments, variables, {kCrashAtVariable, kPauseAtVariable},
                      standard_error);
}

// A program still running is killed and reaped so that it does not outlive the test; the loop
// retries only on EINTR and throws nothing, as a destructor must not.
RunningProgram::~RunningProgram() {
  if (ended_) return;
  kill(pid_, SIGKILL);
  while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
  }
}

bool RunningProgram::WaitStopped() {
  if (ended_) return false;
  int status = 0;
  // WUNTRACED makes waitpid return on a stop as well as on an end.
  while (waitpid(pid_, &status, WUNTRACED) < 0) {
    if (errno != EINTR) throw std::runtime_error("cannot wait for a program");
  }
  if (WIFSTOPPED(status)) return true;
  // An end is kept in ended_ and status_, so a later Wait returns it without waiting again and the
  // destructor sends no kill.
  ended_ = true;
  status_ = status;
  return false;
}

void RunningProgram::Continue() {
  // After the child is reaped its pid may belong to another process, so nothing is sent.
  if (!ended_) kill(pid_, SIGCONT);
}

// Without WUNTRACED a stop does not wake waitpid, so only the end returns; a second call returns
// the same stored end.
ProgramEnd RunningProgram::Wait() {
  while (!ended_) {
    int status = 0;
    if (waitpid(pid_, &status, 0) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("cannot wait for a program");
    }
    ended_ = true;
    status_ = status;
  }
  return EndOf(status_);
}

TableState ReadTableState(localdb::Connection& connection, const std::string& table) {
  TableState state;
  // Every column orders, so that two reads of the same rows compare equal on any backend.
  std::string order;
  // Orders by column position, so three columns give " ORDER BY 1, 2, 3"; a table with no columns
  // gets no ORDER BY.
  for (std::size_t i = 1; i <= connection.TableColumns(table).size(); ++i) {
    order += (i == 1 ? " ORDER BY " : ", ") + std::to_string(i);
  }
  state.rows = connection.Query("SELECT * FROM " + table + order);
  auto settings =
      connection.Query("SELECT lutm, in_use FROM tstables WHERE tablename = ?", {table});
  // Without a tstables row, lutm and in_use stay empty Variants.
  if (!settings.empty()) {
    state.lutm = settings[0][0];
    state.in_use = settings[0][1];
  }
  return state;
}

std::string OldOrNew(const TableState& now, const TableState& before, const TableState& after) {
  const bool old_rows = now.rows == before.rows;
  const bool new_rows = now.rows == after.rows;
  // Rows matching neither state are reported first, with the three row counts, before any stamp is
  // checked.
  if (!old_rows && !new_rows) {
    return "the rows are neither the old ones (" + std::to_string(before.rows.size()) +
           ") nor the new ones (" + std::to_string(after.rows.size()) +
           "): " + std::to_string(now.rows.size()) + " rows";
  }
  // The rows and their stamp move together: old rows keep the old lutm, new rows carry a new
  // one. (When the copy changes no row, either stamp fits.)
  if (old_rows && !new_rows && now.lutm != before.lutm) {
    return "the old rows carry a new lutm " + now.lutm.ToText();
  }
  if (new_rows && !old_rows && now.lutm == before.lutm) {
    return "the new rows still carry the old lutm " + before.lutm.ToText();
  }
  return "";
}

}  // namespace qor::testing
