// At most one console per user: the first one to start serves "QORServer.clsMessHandler";
// another refuses to start instead of taking the socket from it.
#pragma once

#include <filesystem>

#include "common/unique_fd.h"

namespace qor::console {

class ConsoleLock {
 public:
  // Makes the runtime directory private and takes the lock file beside the socket, held until
  // the lock is destroyed (or the process ends, however it ends). Throws Error naming the
  // socket when another console holds the lock or answers on the socket, and Error when the
  // runtime directory cannot be made or used.
  ConsoleLock();
  ConsoleLock(ConsoleLock&&) = default;
  ConsoleLock& operator=(ConsoleLock&&) = default;

  // The lock file: the socket's path with ".lock".
  static std::filesystem::path LockPath();

 private:
  UniqueFd fd_;
};

}  // namespace qor::console
