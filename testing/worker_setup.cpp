#include "testing/worker_setup.h"

#include "common/connection_string.h"
#include "directory/directory.h"

namespace qor::testing {

WorkerSetup::WorkerSetup(const std::string& store, const std::string& local_db,
                         const std::filesystem::path& dir) {
  ConnectionString erp = ConnectionString::Parse(store);
  ConnectionString cs = ConnectionString::Parse(local_db);
  const std::string erp_password = erp.Get("PWD").value_or("");
  const std::string local_password = cs.Get("PWD").value_or("");
  erp.Remove("PWD");
  cs.Remove("PWD");
  local = cs.ToString();
  directory::WriteDirectoryEntry(
      dir / "directory.ldif",
      directory::DirectoryEntry{kWorkerBus,
                                {{"companynumber", "1"}, {"erpconnection", erp.ToString()}}});
  std::filesystem::create_directories(dir / "logs");
  environment = {{"QOR_DIRECTORY", (dir / "directory.ldif").string()},
                 {"QOR_ERP_PASSWORD", erp_password},
                 {"QOR_DB_PASSWORD", local_password},
                 {"QOR_LOCK_WAIT", ""},  // the default
                 {"TMPDIR", dir.string()}};
  logs_ = (dir / "logs").string();
}

std::vector<std::string> WorkerSetup::Arguments(const std::string& table) const {
  return {local + ", ," + table + "," + logs_ + "," + kWorkerBus + ",silent"};
}

ProgramEnd RunWorker(const WorkerSetup& setup, const std::string& table, const KillPoint* point) {
  return RunProgram(kWorkerProgram, setup.Arguments(table), setup.environment, point);
}

OnHost RunOnHost(const std::string& host, const std::filesystem::path& program,
                 const std::vector<std::string>& arguments) {
  // unshare and sh both exec: the process id is the program's own from the start.
  OnHost run{"/usr/bin/unshare",
             {"--uts", "/bin/sh", "-c", "hostname \"$0\" && exec \"$@\"", host, program.string()}};
  run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
  return run;
}

std::string HostNamesUnavailable() {
  OnHost probe = RunOnHost("qor-probe", "/bin/true", {});
  ProgramEnd end = RunProgram(probe.program, probe.arguments, {});
  if (end.exit_status == 0) return "";
  return "unshare --uts could not give a process a host name of its own (it needs root)";
}

}  // namespace qor::testing
