/*
 * Builds the child's environment from this process's, drops and sets variables in a sorted map,
 * and starts the program with posix_spawnp, optionally with its standard error opened on a file.
 */
#include "testing/start_program.h"

#include <fcntl.h>
#include <spawn.h>

#include <cstring>
#include <map>
#include <stdexcept>

extern char** environ;

namespace qor::testing {

pid_t StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::vector<std::pair<std::string, std::string>>& environment,
                   const std::vector<std::string>& removed,
                   const std::filesystem::path& standard_error) {
  std::map<std::string, std::string> variables;
  // An entry without '=' is skipped; a name seen twice keeps its last value.
  for (char** e = environ; *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq != nullptr) variables[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
  }
  for (const std::string& name : removed) variables.erase(name);
  // Setting after removing means a name in both lists ends up set.
  for (const auto& [name, value] : environment) variables[name] = value;

  std::vector<std::string> env_text;
  for (const auto& [name, value] : variables) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  // These pointers point into env_text and args, which are not resized afterwards and outlive the
  // spawn call.
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {program.string()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!standard_error.empty()) {
    // The child opens descriptor 2 on the file, creating it with mode 0600 or emptying it.
    posix_spawn_file_actions_addopen(&actions, 2, standard_error.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  pid_t pid = 0;
  // posix_spawnp searches PATH when argv[0] holds no '/', and returns an error number instead of
  // setting errno, hence strerror(rc).
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(rc));
  }
  return pid;
}

}  // namespace qor::testing
