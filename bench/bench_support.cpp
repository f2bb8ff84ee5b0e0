/*
 * Times work with the steady clock, takes medians and runs child programs to their end, measuring
 * wall-clock seconds, exit status and peak resident memory. PsqlCopy is RunProgram applied to psql
 * with the test environment's server settings, and it turns a failed run into an exception. The
 * functions share no state.
 */
#include "bench/bench_support.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "testing/start_program.h"
#include "testing/test_env.h"

namespace qor::bench {

double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes the vector by value so that the caller's order is kept. For an even count it returns the
// upper middle value, not a mean: {1, 4, 2, 3} sorts to {1, 2, 3, 4} and gives values[2] = 3. An
// empty input gives 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

ProgramRun RunProgram(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, std::string>>& environment) {
  ProgramRun run;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = qor::testing::StartProgram(program, arguments, environment);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A child ended by a signal has no exit code, so it is reported as -1.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peak_kib = usage.ru_maxrss;
  return run;
}

ProgramRun PsqlCopy(const std::string& database, const std::string& table,
                    const std::filesystem::path& csv) {
  const auto& env = qor::testing::TestEnv::Get();
  ProgramRun run =
      RunProgram("psql",
                 {"-q", "-v", "ON_ERROR_STOP=1", "-h", env.pg_host, "-p",
                  std::to_string(env.pg_port), "-U", env.pg_user, "-d", database, "-c",
                  "\\copy " + table + " FROM '" + csv.string() + "' WITH (FORMAT csv)"},
                 {{"PGPASSWORD", env.pg_password}});
  if (run.exit_status != 0) throw std::runtime_error("psql \\copy failed");
  return run;
}

}  // namespace qor::bench
