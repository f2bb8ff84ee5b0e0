/*
 * Prepares and starts the worker program the way the console does. WorkerSetup moves the passwords
 * out of the store and local connection strings into environment variables, and writes a directory
 * entry that names the store under kWorkerBus. RunWorker then runs kWorkerProgram with that
 * environment and the command line built by Arguments. WorkerWorld relies on its members'
 * declaration order: tmp_, store_ and local_ exist before setup_ is built from them. RunOnHost
 * wraps a program so that it sees a host name of its own.
 */
#include "testing/worker_setup.h"

#include <stdexcept>

#include "common/connection_string.h"
#include "directory/directory.h"
#include "erpsim/sample_data.h"

namespace qor::testing {

WorkerSetup::WorkerSetup(const std::string& store, const std::string& local_db,
                         const std::filesystem::path& dir) {
  // The passwords are removed so that neither the directory entry nor the command line holds them.
  // A missing PWD becomes an empty variable.
  ConnectionString erp = ConnectionString::Parse(store);
  ConnectionString cs = ConnectionString::Parse(local_db);
  const std::string erp_password = erp.Get("PWD").value_or("");
  const std::string local_password = cs.Get("PWD").value_or("");
  erp.Remove("PWD");
  cs.Remove("PWD");
  local = cs.ToString();
  // The entry gives company number 1 and the store's connection string without its password.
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
  // Arguments passes this folder as the worker's log folder.
  logs_ = (dir / "logs").string();
}

std::vector<std::string> WorkerSetup::Arguments(const std::string& table) const {
  return {local + ", ," + table + "," + logs_ + "," + kWorkerBus + ",silent"};
}

ProgramEnd RunWorker(const WorkerSetup& setup, const std::string& table, const KillPoint* point) {
  return RunProgram(kWorkerProgram, setup.Arguments(table), setup.environment, point);
}

namespace {

void AddTableRow(TestDatabase& local, const std::string& table) {
  // The table's row, which the header describes as a full copy that is free.
  local.Connect()->Execute("INSERT INTO tstables (tablename, syme, in_use) VALUES (?, 1, 0)",
                           {table});
}

}  // namespace

WorkerWorld::WorkerWorld(Backend store, Backend local, std::string table, long long rows,
                         std::uint64_t seed)
    : table_(std::move(table)),
      local_backend_(local),
      store_(store, false),
      local_(local),
      setup_(store_, local_, tmp_.path()) {
  // store_ was created without the schema, so CreateSampleStore builds and fills it.
  auto erp = store_.Connect();
  erp::SampleOptions options;
  options.rows = rows;
  options.seed = seed;
  options.today = DateTime::Now();
  erp::CreateSampleStore(*erp, options);
  // The count is read back from the store, because `rows` sets the size of the largest table only.
  rows_ = erp->Query("SELECT COUNT(*) FROM " + table_)[0][0].ToInteger();
  AddTableRow(local_, table_);
}

TableState WorkerWorld::CopiedIntoFreshDatabase() {
  TestDatabase fresh(local_backend_);
  AddTableRow(fresh, table_);
  // A folder of its own keeps this run's directory entry and logs apart from setup_'s.
  const std::filesystem::path dir = tmp_.path() / "fresh";
  std::filesystem::create_directories(dir);
  const ProgramEnd end = RunWorker(WorkerSetup(store_, fresh, dir), table_);
  if (end.exit_status != 0) {
    throw std::runtime_error("the full copy into a fresh database ended with " +
                             std::to_string(end.exit_status));
  }
  return ReadTableState(*fresh.Connect(), table_);
}

OnHost RunOnHost(const std::string& host, const std::filesystem::path& program,
                 const std::vector<std::string>& arguments) {
  // unshare and sh both exec: the process id is the program's own from the start.
  OnHost run{"/usr/bin/unshare",
             {"--uts", "/bin/sh", "-c", "hostname \"$0\" && exec \"$@\"", host, program.string()}};
  // The shell gets the host name as $0 and the program plus its arguments as "$@", which it execs.
  run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
  return run;
}

std::string HostNamesUnavailable() {
  OnHost probe = RunOnHost("qor-probe", "/bin/true", {});
  ProgramEnd end = RunProgram(probe.program, probe.arguments, {});
  // An empty string means RunOnHost works here, and any failed probe gives the reason.
  if (end.exit_status == 0) return "";
  return "unshare --uts could not give a process a host name of its own (it needs root)";
}

}  // namespace qor::testing
