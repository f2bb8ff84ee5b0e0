// Fault tests with kills: a program run that is ended by SIGKILL at a named point
// (common/crash_point.h), and the check that a table then holds its rows and last-update time
// from before the run or from after the next clean one, never a mixture.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/variant.h"
#include "localdb/connection.h"

namespace qor::testing {

// A point of the program and the pass at which it is killed there (from 1).
struct KillPoint {
  std::string name;
  long pass = 1;

  // The value of QOR_CRASH_AT that arms it.
  std::string CrashAtValue() const { return name + ":" + std::to_string(pass); }
};

// How a program run ended.
struct ProgramEnd {
  bool killed = false;   // by SIGKILL
  int exit_status = -1;  // when it exited
};

// Runs `program` with `arguments` in this process's environment plus `environment`, and waits
// for it. With a point, the program is killed there (QOR_CRASH_AT).
ProgramEnd RunProgram(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, std::string>>& environment,
                      const KillPoint* kill_at = nullptr);

// A program left running while the test acts: stopped at a point (QOR_PAUSE_AT) or by a
// signal, continued, waited for. Killed and reaped by the destructor if it still runs.
class RunningProgram {
 public:
  // Starts `program` as RunProgram does, stopping at `pause_at` when one is given; its standard
  // error goes to `standard_error` when one is named.
  RunningProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::vector<std::pair<std::string, std::string>>& environment,
                 const KillPoint* pause_at = nullptr,
                 const std::filesystem::path& standard_error = {});
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t pid() const { return pid_; }
  // Waits until the program has stopped (true), or ended (false; Wait() then tells how).
  bool WaitStopped();
  // SIGCONT.
  void Continue();
  // Waits for the end.
  ProgramEnd Wait();

 private:
  pid_t pid_;
  bool ended_ = false;
  int status_ = 0;
};

// A copied table as the old-or-new check sees it: its rows in key order, and its row of
// tstables (lutm and in_use).
struct TableState {
  std::vector<std::vector<Variant>> rows;
  Variant lutm;
  Variant in_use;
};
// REQUIRES: IsSqlIdentifier(table).
TableState ReadTableState(localdb::Connection& connection, const std::string& table);

// Empty when `now` is `before` or `after` as a whole: the rows and lutm of one of the two,
// together. Else what is wrong, for the failure message.
std::string OldOrNew(const TableState& now, const TableState& before, const TableState& after);

}  // namespace qor::testing
