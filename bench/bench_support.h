// What the benchmarks share: timing, medians, programs run and measured, psql's \copy.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qor::bench {

// Seconds that `work` takes.
double Seconds(const std::function<void()>& work);
double Median(std::vector<double> values);

// How a program run ended, and what it took.
struct ProgramRun {
  double seconds = 0;    // wall-clock, from start to exit
  int exit_status = -1;  // -1 when it did not exit by itself
  // Its largest resident set by its rusage, which counts the memory of this process that it was
  // spawned from too: a measure of a program much larger than its starter only.
  long peak_kib = 0;
};

// Runs `program` with `arguments` in this process's environment plus `environment` (which
// overrides), waits for it and measures it. Throws std::runtime_error when it cannot start.
ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, std::string>>& environment = {});

// psql's \copy of a CSV file into a table of a database of the test run's server; the password
// travels in psql's environment. Returns the whole run (psql's start included). Throws
// std::runtime_error when psql fails.
ProgramRun PsqlCopy(const std::string& database, const std::string& table,
                    const std::filesystem::path& csv);

}  // namespace qor::bench
