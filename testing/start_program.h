// Programs that tests and benchmarks start as the console starts a worker: with this
// process's environment, some variables set or taken away.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qor::testing {

// Starts `program` (found on PATH when it names no folder) with `arguments`, in this process's
// environment without the variables `removed` and with `environment` set (an empty value
// included). Its standard error goes to the file `standard_error` when one is named (created
// or emptied), else to this process's. Returns its process id, for the caller to wait for.
// Throws std::runtime_error with the reason when it cannot start.
pid_t StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::vector<std::pair<std::string, std::string>>& environment,
                   const std::vector<std::string>& removed = {},
                   const std::filesystem::path& standard_error = {});

}  // namespace qor::testing
