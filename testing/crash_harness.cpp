#include "testing/crash_harness.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>

#include "common/crash_point.h"

extern char** environ;

namespace qor::testing {

ProgramEnd RunProgram(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, std::string>>& environment,
                      const KillPoint* kill_at) {
  std::map<std::string, std::string> variables;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::size_t eq = entry.find('=');
    if (eq != std::string::npos) variables[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  variables.erase(kCrashAtVariable);
  for (const auto& [name, value] : environment) variables[name] = value;
  if (kill_at != nullptr) variables[kCrashAtVariable] = kill_at->Spec();

  std::vector<std::string> env_text;
  for (const auto& [name, value] : variables) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {program.string()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
  if (rc != 0)
    throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(rc));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("cannot wait for " + program.string());
  }
  ProgramEnd end;
  end.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (WIFEXITED(status)) end.exit_status = WEXITSTATUS(status);
  return end;
}

TableState ReadTableState(localdb::Connection& connection, const std::string& table) {
  TableState state;
  // Every column orders, so that two reads of the same rows compare equal on any backend.
  std::string order;
  for (std::size_t i = 1; i <= connection.TableColumns(table).size(); ++i) {
    order += (i == 1 ? " ORDER BY " : ", ") + std::to_string(i);
  }
  state.rows = connection.Query("SELECT * FROM " + table + order);
  auto settings =
      connection.Query("SELECT lutm, in_use FROM tstables WHERE tablename = ?", {table});
  if (!settings.empty()) {
    state.lutm = settings[0][0];
    state.in_use = settings[0][1];
  }
  return state;
}

std::string OldOrNew(const TableState& now, const TableState& before, const TableState& after) {
  const bool old_rows = now.rows == before.rows;
  const bool new_rows = now.rows == after.rows;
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
