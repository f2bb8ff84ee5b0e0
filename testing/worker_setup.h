// QORDbSync started by a test as the console starts it: the directory entry that finds the
// store, the passwords in its environment (none on its command line), its command line; and
// started as if on another host.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testing/crash_harness.h"
#include "testing/test_env.h"

namespace qor::testing {

// The bus component that the directory entry names.
inline constexpr const char* kWorkerBus = "cn=erp1, o=acme";
// The worker program of the build.
inline const std::string kWorkerProgram = std::string(QOR_BINARY_DIR) + "/worker/QORDbSync";

struct WorkerSetup {
  std::vector<std::pair<std::string, std::string>> environment;
  std::string local;  // the local connection string, without password

  WorkerSetup(const TestDatabase& store, const TestDatabase& local_db,
              const std::filesystem::path& dir)
      : WorkerSetup(store.connection_string(), local_db.connection_string(), dir) {}
  WorkerSetup(const std::string& store, const std::string& local_db,
              const std::filesystem::path& dir);
  // The silent command line of a worker for `table`.
  std::vector<std::string> Arguments(const std::string& table) const;
  // The folder of the table logs.
  const std::string& logs() const { return logs_; }

 private:
  std::string logs_;
};

ProgramEnd RunWorker(const WorkerSetup& setup, const std::string& table,
                     const KillPoint* point = nullptr);

// The world of a test that runs workers on one table: an ERP store with sample rows (`rows`
// of the largest table, from `seed`), a local database whose tstables has the table's row
// (full copy, free), and the workers' setup. A base of the fixtures.
class WorkerWorld {
 protected:
  WorkerWorld(Backend store, Backend local, std::string table, long long rows, std::uint64_t seed);

  // The table as a full copy into a fresh database of the local one's kind brings the store's
  // rows now.
  TableState CopiedIntoFreshDatabase();

  const std::string table_;
  const Backend local_backend_;
  TempDir tmp_;
  TestDatabase store_;
  TestDatabase local_;
  WorkerSetup setup_;
  long long rows_ = 0;  // the table's rows in the store
};

// A program and its arguments as run on the host named `host`: in a UTS namespace of its own
// (unshare, which needs root) whose host name is set first, so that the program's gethostname
// is `host` as on another machine, while it keeps the process id that it is started with.
struct OnHost {
  std::filesystem::path program;
  std::vector<std::string> arguments;
};
OnHost RunOnHost(const std::string& host, const std::filesystem::path& program,
                 const std::vector<std::string>& arguments);
// Whether RunOnHost works here (the process may make UTS namespaces); else why not.
std::string HostNamesUnavailable();

}  // namespace qor::testing
